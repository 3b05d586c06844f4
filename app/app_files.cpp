/* app_files.cpp - the files and directories both programs live on: the
 * start-up globals, symbolic links and real paths through ln and readlink,
 * the private stage directory that holds the stage files and the result
 * link, the user's directories for saved logos and the log, and the
 * ImageMagick font list.
 *
 * Start with app_stage_open: every stage file and the result link are
 * named through app_stage_path, in a directory that only this user can
 * enter, so nobody else can plant, read or replace a logo there.
 */
#include "app.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char *app_command_line;
long app_window_width;
long app_window_height;
char *app_name;
long app_chime_len;
char *app_home;
char *app_font_list;
rt_text_array app_fonts;
long app_font_count;
char *app_user_dir;
char *app_log_dir;
char *app_stage_dir;

namespace {

/* A directory we may keep stage files in: a real directory (not a link),
 * ours, with no permissions for group or others. */
bool stage_dir_is_private(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

/* The directory for fresh stage directories: $TMPDIR when it names an
 * absolute directory, else /tmp. */
const char *temp_root(void)
{
    const char *t = rt_getenv("TMPDIR");
    return t[0] == '/' && rt_file_type(t) == 2 ? t : "/tmp";
}

int stage_make_fresh(const char *root, const char *prefix)
{
    char *templ = rt_concat(root, "/", prefix, "-XXXXXX", nullptr);
    char buf[4096];
    snprintf(buf, sizeof buf, "%s", templ);
    if (!mkdtemp(buf))
        return -1;
    rt_assign(&app_stage_dir, buf);
    return 0;
}

} // namespace

const char *app_link(const char *source, const char *target, int mode)
{
    if (!rt_file_exists(source))
        return rt_result("Bad source file");
    const char *option = mode == 0 ? "-s " : mode == 1 ? "-sf " : "";
    char *src = strdup(rt_quote(source));
    char *cmd = strdup(rt_concat("ln ", option, "-- ", src, " ", rt_quote(target), " 2>&1", nullptr));
    const char *out = rt_chop(rt_exec(cmd));
    free(cmd);
    free(src);
    return rt_result(out);
}

const char *app_real_path(const char *path, int mode)
{
    if (!rt_file_exists(path))
        return rt_result("Bad file name");
    const char *option = mode == 1 ? "-f " : "";
    const char *cmd = rt_concat("readlink ", option, "-- ", rt_quote(path), " 2>&1", nullptr);
    return rt_result(rt_chop(rt_exec(cmd)));
}

int app_stage_open(void)
{
    const char *xdg = rt_getenv("XDG_RUNTIME_DIR");
    char *wanted = nullptr;
    if (xdg[0] == '/' && rt_file_type(xdg) == 2)
        rt_assign(&wanted, rt_concat(xdg, "/tazra", nullptr));
    else
        rt_assign(&wanted, rt_concat("/tmp/tazra-", rt_str(static_cast<double>(geteuid())), nullptr));
    mkdir(wanted, 0700); /* an existing one is examined like a new one */
    int result = 0;
    if (stage_dir_is_private(wanted))
        rt_assign(&app_stage_dir, wanted);
    else
        result = stage_make_fresh(temp_root(), "tazra");
    free(wanted);
    return result;
}

namespace {

/* Where tazra-render's work directories go: the user's runtime directory,
 * as the window's stage directory, else the temporary directory. */
const char *private_root(void)
{
    const char *xdg = rt_getenv("XDG_RUNTIME_DIR");
    return xdg[0] == '/' && rt_file_type(xdg) == 2 ? xdg : temp_root();
}

const char *const private_prefix = "tazra-render-";

/* The pid in a work directory's name "tazra-render-<pid>-XXXXXX", or 0. */
pid_t pid_of_private(const char *name)
{
    size_t n = strlen(private_prefix);
    if (strncmp(name, private_prefix, n) != 0)
        return 0;
    char *end = nullptr;
    long pid = strtol(name + n, &end, 10);
    return end != name + n && *end == '-' && pid > 0 && pid < (1L << 30) ? static_cast<pid_t>(pid) : 0;
}

} // namespace

int app_stage_private(void)
{
    char prefix[64];
    snprintf(prefix, sizeof prefix, "%s%ld", private_prefix, static_cast<long>(getpid()));
    return stage_make_fresh(private_root(), prefix);
}

void app_stage_sweep(void)
{
    const char *root = private_root();
    DIR *d = opendir(root);
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        pid_t pid = pid_of_private(e->d_name);
        struct stat st;
        /* a process we cannot signal (EPERM) still runs: its directory stays */
        if (!pid || (kill(pid, 0) != 0 ? errno != ESRCH : pid != getpid()))
            continue;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (DIR *inner = fd >= 0 ? fdopendir(fd) : nullptr) {
            while (struct dirent *f = readdir(inner))
                if (strcmp(f->d_name, ".") != 0 && strcmp(f->d_name, "..") != 0)
                    unlinkat(dirfd(inner), f->d_name, 0);
            closedir(inner);
        } else if (fd >= 0) {
            close(fd);
        }
        unlinkat(dirfd(d), e->d_name, AT_REMOVEDIR);
    }
    closedir(d);
}

const char *app_stage_path(const char *name)
{
    return rt_result(rt_concat(app_stage_dir ? app_stage_dir : "", "/", name, nullptr));
}

void app_prepare_dirs(void)
{
    if (app_stage_open() != 0)
        fprintf(stderr, "Tazra: no private directory for the stage files: %s\n", strerror(errno));
    char *start_image = nullptr;
    rt_assign(&start_image, rt_concat(rt_cwd(), "/data/tazra.png", nullptr));
    app_link(start_image, app_stage_path("tazra.png"), 1);
    free(start_image);

    rt_assign(&app_user_dir, rt_concat(app_home, "/tazra", nullptr));
    rt_assign(&app_log_dir, rt_concat(app_user_dir, "/log", nullptr));
    if (!rt_file_exists(app_user_dir) || rt_file_type(app_user_dir) != 2)
        rt_make_dir(app_user_dir);
    if (!rt_file_exists(app_log_dir) || rt_file_type(app_log_dir) != 2)
        rt_make_dir(app_log_dir);
}

void app_load_fonts(void)
{
    rt_assign(&app_font_list,
              rt_exec("convert -list font| grep \"Font:\"|cut -d' ' -f4 | sort | uniq | tr '\n' '|'"));
    app_font_count = rt_split(app_font_list, '|', &app_fonts);
}
