/* test_app.h - what the in-process tests of the main window, Create and
 * Save share: the program's start as app_main makes it (real GTK under the
 * private X server, real ImageMagick, a temporary HOME and a private stage
 * directory), a fresh main window per test, its controls in the order they
 * are stacked, stand-in programs put first on PATH, and small readers of
 * files and widgets.
 */
#pragma once

#include "../toolkit/kov_test.h"
#include "app/app.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>

/* The main window's shared parts (app_window.cpp) and Save's clock. */

/* GLib's list cell, as gtk_container_get_children returns it. */
struct tk_list {
    void *data;
    tk_list *next;
    tk_list *prev;
};
struct GtkColorButton;
TK_LAZY(tk_list *, gtk_container_get_children, (GtkContainer *))
TK_LAZY(void, g_list_free, (tk_list *))
TK_LAZY(void, gtk_color_button_set_color, (GtkColorButton *, const GdkColor *))
TK_LAZY(const gchar *, gtk_color_button_get_title, (GtkColorButton *))
TK_LAZY(GtkTreeModel *, gtk_combo_box_get_model, (GtkComboBox *))
TK_LAZY(gboolean, gtk_tree_model_iter_nth_child, (GtkTreeModel *, GtkTreeIter *, GtkTreeIter *, gint))
TK_LAZY(const gchar *, gtk_label_get_label, (GtkLabel *))
TK_LAZY(gboolean, gtk_label_get_use_markup, (GtkLabel *))
TK_LAZY(GdkPixbuf *, gtk_window_get_icon, (GtkWindow *))
TK_LAZY(GdkPixbuf *, gtk_image_get_pixbuf, (GtkImage *))
TK_LAZY(int, gdk_pixbuf_get_width, (const GdkPixbuf *))
TK_LAZY(int, gdk_pixbuf_get_height, (const GdkPixbuf *))
TK_LAZY(void, gtk_button_clicked, (GtkButton *))
TK_LAZY(guint, g_idle_add, (GSourceFunc, gpointer))
TK_LAZY(void, gtk_spin_button_update, (GtkSpinButton *))

/* The controls in the order the window stacks them (the help dialog is
 * not placed); valid as built, before a Create replaces the image. */
enum control {
    C_TITLE, C_FONT_LIST, C_ENTRY, C_FRAME, C_WIDTH_LABEL, C_WIDTH, C_HEIGHT_LABEL, C_HEIGHT,
    C_FONT_COLOR, C_3D_COLOR, C_SHADOW_COLOR, C_3D, C_COMPOSE_LABEL, C_COMPOSE, C_SHADOW,
    C_LIGHT_LABEL, C_LIGHT, C_EXTRA, C_EXTRA_LABEL, C_EXTRA_COMBO, C_OUTLINE, C_OUTLINE_WIDTH_LABEL,
    C_OUTLINE_WIDTH, C_OUTLINE_COLOR, C_SPACING_LABEL, C_SPACING, C_PREVIEW, C_IMAGE, C_STATUS,
    C_UPPER_SEPARATOR, C_LOWER_SEPARATOR, C_EXIT, C_SAVE, C_CREATE, C_HELP, C_COUNT
};

/* ---- files ----------------------------------------------------------------- */

inline std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

inline bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline off_t size_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

/* The names in a directory, sorted, without "." and "..". */
inline std::vector<std::string> dir_names(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

/* What a symbolic link names; empty when it is none. */
inline std::string link_target(const std::string &path)
{
    char buf[4096];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

/* A PNG's size from its header, as "W x H"; empty when it is no PNG. */
inline std::string png_size(const std::string &path)
{
    std::string data = file_text(path);
    if (data.size() < 24 || data.compare(1, 3, "PNG") != 0)
        return "";
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    return std::to_string(be32(16)) + " x " + std::to_string(be32(20));
}

inline void run_shell(const std::string &cmd)
{
    int ignored = system(cmd.c_str());
    (void)ignored;
}

/* ---- the program's start, once per test program --------------------------- */

struct app_env {
    std::string root;     /* everything the tests make lives below it */
    std::string home;     /* HOME */
    std::string runtime;  /* XDG_RUNTIME_DIR: the stage directory is runtime/tazra */
    std::string bin;      /* first on PATH: the stand-in mpg123 */
    std::string record;   /* what the stand-in mpg123 was asked to play, a line each */
    std::string path;     /* PATH with bin first */
    pid_t owner = 0;      /* the test program; its forked children leave all this alone */
};

/* A stand-in mpg123: notes its argument, and makes noise on both output
 * streams first, so that a test sees whether the sound command silences
 * it. */
inline void write_mpg123(const app_env &env)
{
    write_file(env.bin + "/mpg123",
               "#!/bin/sh\necho mpg123-noise-on-stdout\necho mpg123-noise-on-stderr >&2\necho \"$1\" >> '" +
                   env.record + "'\n",
               0755);
}

/* The one environment of the test program; empty until app_test_env. */
inline app_env &app_env_state(void)
{
    static app_env env;
    return env;
}

/* Starts the program as app_main's steps 3 to 10 do, from the repository's
 * root with a temporary HOME; the first call does it, later ones return
 * the same environment. */
inline app_env &app_test_env(void)
{
    app_env &env = app_env_state();
    if (!env.root.empty())
        return env;
    char templ[] = "/tmp/tazra-app-test.XXXXXX";
    env.root = mkdtemp(templ);
    env.owner = getpid();
    chmod(env.root.c_str(), 0755);
    env.home = env.root + "/home";
    env.runtime = env.root + "/runtime";
    env.bin = env.root + "/bin";
    env.record = env.root + "/played";
    mkdir(env.home.c_str(), 0755);
    mkdir(env.runtime.c_str(), 0700);
    mkdir(env.bin.c_str(), 0755);
    write_mpg123(env);
    env.path = env.bin + ":" + rt_getenv("PATH");
    setenv("PATH", env.path.c_str(), 1);
    setenv("HOME", env.home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", env.runtime.c_str(), 1);
    setenv("XDG_CACHE_HOME", (env.root + "/cache").c_str(), 1);
    if (chdir(TAZRA_SOURCE_DIR) != 0)
        abort();

    tk_watch_log();
    app_start_toolkit();
    rt_assign(&app_name, "Tazra");
    app_window_width = 560;
    app_window_height = 498;
    app_chime_len = 0; /* a test that listens sets it */
    rt_assign(&app_home, app_home_dir().c_str());
    app_load_fonts();
    app_prepare_dirs();

    /* what the tests made goes at the end of the test program (not of its
     * forked children); registered after env, so it runs while env lives */
    atexit([] {
        app_env &e = app_env_state();
        if (e.owner == getpid() && e.root.rfind("/tmp/tazra-app-test.", 0) == 0)
            run_shell("chmod -R u+rwx " + std::string(rt_quote(e.root.c_str())) + " 2>/dev/null; rm -rf " +
                      rt_quote(e.root.c_str()));
    });
    return env;
}

inline std::string stage_file(const char *name) { return app_stage_path(name); }

/* The private directory that holds the window's own stage directory. */
inline std::string stage_root(void)
{
    std::string dir = app_stage_dir;
    return dir.substr(0, dir.rfind('/'));
}

/* Empties the stage directory and links the start image again, as start-up
 * leaves it. */
inline void reset_stage(void)
{
    std::string dir = app_stage_dir;
    for (const std::string &name : dir_names(dir))
        run_shell("rm -rf " + std::string(rt_quote((dir + "/" + name).c_str())));
    std::string start = std::string(TAZRA_SOURCE_DIR) + "/data/tazra.png";
    app_link(start.c_str(), stage_file("tazra.png").c_str(), APP_LINK_FORCED);
}

/* The settings record and the record of the last logo as start-up leaves
 * them: empty. */
inline void reset_settings(void)
{
    app_clear_settings(&app_settings);
    app_clear_logo(&app_last_logo);
}

/* ---- the window --------------------------------------------------------------- */

/* The widgets in the window's fixed container, in stacking order. */
inline std::vector<kov_widget> window_children(void)
{
    std::vector<kov_widget> children;
    GtkWidget *fixed = kov_fn.gtk_bin_get_child(kov_as<GtkBin>(app_main_window));
    tk_list *list = tk_gtk_container_get_children_fn()(reinterpret_cast<GtkContainer *>(fixed));
    for (tk_list *p = list; p; p = p->next)
        children.push_back(kov_handle(p->data));
    tk_g_list_free_fn()(list);
    return children;
}

inline std::string kind_of(kov_widget w) { return rt_assoc_lookup(&kov_kind, kov_key(w)); }

/* The image widgets in the image area. */
inline std::vector<kov_widget> images_shown(void)
{
    std::vector<kov_widget> images;
    for (kov_widget w : window_children())
        if (kind_of(w) == "image")
            images.push_back(w);
    return images;
}

/* The size of the picture an image widget shows, as "W x H". */
inline std::string image_widget_size(kov_widget image)
{
    GtkWidget *inner = kov_fn.gtk_bin_get_child(kov_as<GtkBin>(image));
    GdkPixbuf *pixbuf = tk_gtk_image_get_pixbuf_fn()(reinterpret_cast<GtkImage *>(inner));
    if (!pixbuf)
        return "";
    return std::to_string(tk_gdk_pixbuf_get_width_fn()(pixbuf)) + " x " +
           std::to_string(tk_gdk_pixbuf_get_height_fn()(pixbuf));
}

inline void click(kov_widget button) { tk_gtk_button_clicked_fn()(kov_as<GtkButton>(button)); }

inline void set_color(kov_widget button, guint16 r, guint16 g, guint16 b)
{
    GdkColor c = {0, r, g, b};
    tk_gtk_color_button_set_color_fn()(kov_as<GtkColorButton>(button), &c);
}

/* Selects a row of the font list and gives its text. */
inline std::string select_font(kov_widget list, int row)
{
    kov_set_value(list, row);
    return kov_get_text(list);
}

/* Sets a spin button's value as a user's typing and Enter do. */
inline void set_spin(kov_widget spin, int value)
{
    kov_set_value(spin, value);
    tk_gtk_spin_button_update_fn()(kov_as<GtkSpinButton>(spin));
}

/* A test with a fresh main window built as start-up builds it; the window's
 * refresh timer is ended and the window and its dialog are destroyed
 * afterwards. */
class AppWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = &app_test_env();
        reset_stage();
        reset_settings();
        app_chime_len = 0;
        unlink(env->record.c_str());
        std::string saved_path = rt_getenv("PATH");
        if (!build_path.empty()) {
            setenv("PATH", build_path.c_str(), 1);
            setenv("LC_ALL", "C", 1);
        }
        app_font_cache_forget(); /* the font cache of this PATH */
        std::string out = capture_stdout([] { app_build_main_window(); });
        if (!build_path.empty()) {
            setenv("PATH", saved_path.c_str(), 1);
            unsetenv("LC_ALL");
        }
        app_font_cache_forget();
        EXPECT_EQ(out, "") << "building the window prints nothing";
        controls = window_children();
        ASSERT_EQ(controls.size(), size_t(C_COUNT));
    }
    void TearDown() override
    {
        /* the window's 400 ms refresh reads its controls: it ends first, or
         * it may fire in the sync below and read destroyed widgets */
        if (kov_timer_id != -1)
            kov_fn.g_source_remove(guint(kov_timer_id));
        kov_timer_id = -1;
        /* the window's end would end the program: it is no longer the
         * main window when it goes */
        kov_widget window = app_main_window;
        app_main_window = 0;
        kov_fn.gtk_widget_destroy(kov_as<GtkWidget>(app_help_dialog));
        kov_fn.gtk_widget_destroy(kov_as<GtkWidget>(window));
        kov_sync();
    }
    kov_widget at(control c) const { return controls[c]; }
    app_env *env = nullptr;
    std::vector<kov_widget> controls;
    std::string build_path; /* PATH while the window is built; empty: the test's own */
};

/* The path of a data file of the source tree, as the program of the build
 * tree finds it ("open.mp3" -> <source>/data/open.mp3). */
inline std::string data_file(const char *name) { return std::string(TAZRA_SOURCE_DIR) + "/data/" + name; }

/* What the stand-in mpg123 was asked to play, waiting up to `seconds` for
 * `lines` lines to arrive (it runs in the background). */
inline std::vector<std::string> played(const app_env &env, size_t lines, double seconds = 10)
{
    std::vector<std::string> names;
    for (int waited = 0;; waited += 20) {
        names.clear();
        std::istringstream in(file_text(env.record));
        for (std::string line; std::getline(in, line);)
            names.push_back(line);
        if (names.size() >= lines || waited >= seconds * 1000)
            return names;
        usleep(20000);
    }
}

/* What `body` writes to standard output and standard error, including
 * what programs it starts write there. */
struct both_streams {
    std::string out, err;
};
inline both_streams capture_both(const std::function<void()> &body)
{
    both_streams result;
    std::string err_text;
    fflush(stderr);
    FILE *err = tmpfile();
    int saved = dup(2);
    dup2(fileno(err), 2);
    result.out = capture_stdout(body);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    result.err = read_all(err);
    fclose(err);
    return result;
}
