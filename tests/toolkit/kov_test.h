/* kov_test.h - what the toolkit tests share: binding the real GTK once,
 * a few more toolkit functions for looking at widgets (bound here, by the
 * tests, through the same libraries), a counter of the toolkit's own
 * warnings, capturing standard output, and running a child process.
 */
#pragma once

#include "../lib/child.h"
#include "toolkit/toolkit.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

/* ---- the toolkit, bound once per test program -------------------------- */

/* Binds the real stack (kov_bind_all) the first time it is called. */
inline void kov_test_bind(void)
{
    static bool bound = false;
    if (!bound) {
        kov_bind_all();
        bound = true;
    }
}

/* The layer settings as binding leaves them: fixed places, new widgets
 * shown, both scale factors 1. */
inline void tk_reset_layer(void)
{
    rt_assign(&kov_layout, "");
    kov_widget_show = 1;
    kov_font_scale = 1.0;
    kov_dpi_scale = 1.0;
}

/* A function of the real toolkit that the layer does not bind, looked up
 * through the GTK library (whose look-up also searches GDK, GObject, GLib
 * and Pango). Only tests use these, to look at what the layer made. */
template <class F>
F tk_fn(const char *name)
{
    static void *gtk = nullptr;
    if (!gtk) {
        std::string path = kov_library_name("gtk");
        gtk = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    }
    void *address = gtk ? dlsym(gtk, name) : nullptr;
    if (!address) {
        fprintf(stderr, "test: toolkit function %s not found\n", name);
        abort();
    }
    F f;
    memcpy(&f, &address, sizeof f);
    return f;
}

/* tk_NAME_fn() gives the function NAME; the first use looks it up. */
#define TK_LAZY(ret, name, params)                                                              \
    inline ret(*tk_##name##_fn(void)) params                                                    \
    {                                                                                           \
        static ret(*f) params = tk_fn<ret(*) params>(#name);                                    \
        return f;                                                                               \
    }

TK_LAZY(gboolean, gtk_widget_get_visible, (GtkWidget *))
TK_LAZY(void, gtk_widget_get_size_request, (GtkWidget *, gint *, gint *))
TK_LAZY(GtkWidget *, gtk_widget_get_parent, (GtkWidget *))
TK_LAZY(void, gtk_container_child_get, (GtkContainer *, GtkWidget *, const gchar *, ...))
TK_LAZY(GType, g_type_from_name, (const gchar *))
TK_LAZY(gboolean, g_type_check_instance_is_a, (void *, GType))
TK_LAZY(gboolean, gtk_window_get_resizable, (GtkWindow *))
TK_LAZY(void, gtk_table_get_size, (GtkTable *, guint *, guint *))
TK_LAZY(gboolean, gtk_table_get_homogeneous, (GtkTable *))
TK_LAZY(GtkTreeModel *, gtk_tree_view_get_model, (GtkTreeView *))
TK_LAZY(gint, gtk_tree_model_iter_n_children, (GtkTreeModel *, GtkTreeIter *))
TK_LAZY(void, gtk_widget_ensure_style, (GtkWidget *))
TK_LAZY(void *, gtk_widget_get_pango_context, (GtkWidget *))
TK_LAZY(PangoFontDescription *, pango_context_get_font_description, (void *))
TK_LAZY(char *, pango_font_description_to_string, (const PangoFontDescription *))
TK_LAZY(void, g_signal_emit_by_name, (gpointer, const gchar *, ...))
TK_LAZY(void *, gdk_event_new, (int))
TK_LAZY(void, gdk_event_free, (void *))
TK_LAZY(void *, g_main_context_find_source_by_id, (GMainContext *, guint))
TK_LAZY(int64_t, g_source_get_ready_time, (void *))
TK_LAZY(int64_t, g_get_monotonic_time, (void))

/* Is the object of the toolkit type named `type` (or derived from it)? */
inline bool tk_is(kov_widget w, const char *type)
{
    GType t = tk_g_type_from_name_fn()(type);
    return w && t && tk_g_type_check_instance_is_a_fn()(kov_as<void>(w), t);
}

inline bool tk_visible(kov_widget w)
{
    return tk_gtk_widget_get_visible_fn()(kov_as<GtkWidget>(w)) != 0;
}

/* The font the widget's text is drawn with, as Pango writes it. */
inline std::string tk_font_of(kov_widget w)
{
    GtkWidget *widget = kov_as<GtkWidget>(w);
    tk_gtk_widget_ensure_style_fn()(widget);
    void *context = tk_gtk_widget_get_pango_context_fn()(widget);
    char *text = tk_pango_font_description_to_string_fn()(tk_pango_context_get_font_description_fn()(context));
    std::string font = text;
    free(text);
    return font;
}

/* ---- the toolkit's own warnings and criticals -------------------------- */

/* Counts the warnings and criticals the toolkit logs, from the first call
 * on; tk_complaints() gives the count, tk_last_complaint() the text. */
struct tk_log {
    int count = 0;
    std::string last;
};
inline tk_log &tk_log_state(void)
{
    static tk_log state;
    return state;
}
extern "C" inline void tk_log_handler(const gchar *domain, int level, const gchar *message, gpointer)
{
    if (level & (1 << 3 | 1 << 4 | 1 << 2)) { /* G_LOG_LEVEL_CRITICAL, _WARNING, _ERROR */
        tk_log_state().count++;
        tk_log_state().last = std::string(domain ? domain : "") + ": " + (message ? message : "");
    }
}
inline void tk_watch_log(void)
{
    static bool installed = false;
    if (!installed) {
        typedef void (*log_func)(const gchar *, int, const gchar *, gpointer);
        tk_fn<void *(*)(log_func, gpointer)>("g_log_set_default_handler")(tk_log_handler, nullptr);
        installed = true;
    }
}

/* A fixture on the real toolkit: bound once, its complaints counted. */
class tk_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kov_test_bind();
        tk_watch_log();
    }
};
inline int tk_complaints(void)
{
    return tk_log_state().count;
}
inline std::string tk_last_complaint(void)
{
    return tk_log_state().last;
}

/* ---- a screenshot of every failing test ----------------------------------- */

/* Keeps the screen of the private X server as it was when a test failed,
 * in tests/artifacts/<suite>.<test>.png (ImageMagick's import). */
class tk_screenshot_on_failure : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &info) override
    {
        if (!info.result()->Failed() || !getenv("DISPLAY"))
            return;
        std::string dir = TAZRA_SOURCE_DIR "/tests/artifacts";
        mkdir(dir.c_str(), 0755);
        std::string file = dir + "/" + info.test_suite_name() + "." + info.name() + ".png";
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            execlp("import", "import", "-window", "root", file.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        if (pid > 0) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
};
inline const bool tk_screenshots_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new tk_screenshot_on_failure);
    return true;
}();

/* ---- child processes and captured output: tests/lib/child.h ---------------- */


/* Runs a program with extra environment entries ("NAME=value"). */
inline child_result run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env = {})
{
    return run_child([&] {
        for (const std::string &e : env)
            putenv(strdup(e.c_str()));
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(98);
    });
}

/* The "name=value" lines after the "---" line of the driver's output. */
inline std::map<std::string, std::string> driver_state(const std::string &out)
{
    std::map<std::string, std::string> state;
    size_t start = out.find("---\n");
    if (start == std::string::npos)
        return state;
    size_t p = start + 4;
    while (p < out.size()) {
        size_t end = out.find('\n', p);
        std::string line = out.substr(p, end == std::string::npos ? std::string::npos : end - p);
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            state[line.substr(0, eq)] = line.substr(eq + 1);
        if (end == std::string::npos)
            break;
        p = end + 1;
    }
    return state;
}
