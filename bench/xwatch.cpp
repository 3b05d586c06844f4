/* xwatch.cpp - the stopwatch of bench/run: times programs and windows from
 * the X server's side, where the user sees them.
 *
 *   bench_xwatch launch [--title T] [--quiet MS] [--log FILE] [--kill] -- CMD...
 *       Starts CMD and times, from just before the fork, (1) the moment a
 *       top-level window titled T (default "Tazra") is mapped and (2) the
 *       moment it is drawn: the last drawing into it (X DAMAGE) before MS
 *       milliseconds (default 300) pass with no drawing. Prints
 *       "pid=P window=W mapped=MS drawn=MS width=PX height=PX". With --kill
 *       the program is then ended and reaped; without, it keeps running.
 *   bench_xwatch time [--log FILE] -- CMD...
 *       Runs CMD to its end and prints "ms=MS" (fork to exit). A CMD that
 *       fails is an error.
 *   bench_xwatch create --window W --console FILE [--rounds N] [--quiet MS]
 *       Clicks Tazra's "Create" button N times (default 1), each time when
 *       the one before has finished, and prints one "create=MS" line per
 *       click: from the button's release to the new logo shown, that is the
 *       last drawing into the image area before the Create's console report
 *       is closed (its second line of 50 "-" in FILE) and MS milliseconds
 *       (default 200) pass with no more drawing there.
 *
 * Places in Tazra's window come from its layout units, scaled as the window
 * itself was: the window is 560 units wide, so its width in pixels over 560
 * is the scale. libX11, libXdamage and libXtst are looked up at run time,
 * so nothing here needs X development files. BENCH_XWATCH_DEBUG set in
 * the environment prints every drawing it sees (and the console changes of
 * a Create) on standard error. Exit status 0, or 1 with a message on standard error.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

/* ---- the X declarations we use (Xlib.h, Xdamage.h) ---------------------------- */

typedef unsigned long XID;
typedef XID Window;
typedef XID Damage;
typedef int Bool;
struct Display;
struct XRectangle {
    short x, y;
    unsigned short width, height;
};
struct XAnyEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window window;
};
struct XCreateWindowEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window parent, window;
    int x, y, width, height, border_width;
    Bool override_redirect;
};
struct XMapEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window event, window;
    Bool override_redirect;
};
struct XDamageNotifyEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    XID drawable;
    Damage damage;
    int level;
    Bool more;
    unsigned long timestamp;
    XRectangle area, geometry;
};
union XEvent {
    int type;
    XAnyEvent xany;
    XCreateWindowEvent xcreatewindow;
    XMapEvent xmap;
    long pad[24];
};
struct XErrorEvent;
typedef int (*XErrorHandler)(Display *, XErrorEvent *);

const long SubstructureNotifyMask = 1L << 19;
const int CreateNotify = 16, MapNotify = 19;
const int XDamageReportRawRectangles = 0;

struct xlib {
    Display *(*XOpenDisplay)(const char *);
    Window (*XDefaultRootWindow)(Display *);
    int (*XSelectInput)(Display *, Window, long);
    int (*XNextEvent)(Display *, XEvent *);
    int (*XPending)(Display *);
    int (*XConnectionNumber)(Display *);
    int (*XFlush)(Display *);
    int (*XSync)(Display *, Bool);
    int (*XFetchName)(Display *, Window, char **);
    int (*XFree)(void *);
    int (*XGetGeometry)(Display *, XID, Window *, int *, int *, unsigned *, unsigned *, unsigned *, unsigned *);
    Bool (*XTranslateCoordinates)(Display *, Window, Window, int, int, int *, int *, Window *);
    XErrorHandler (*XSetErrorHandler)(XErrorHandler);
    Bool (*XDamageQueryExtension)(Display *, int *, int *);
    Damage (*XDamageCreate)(Display *, XID, int);
    int (*XTestFakeMotionEvent)(Display *, int, int, int, unsigned long);
    int (*XTestFakeButtonEvent)(Display *, unsigned, Bool, unsigned long);
} x;

Display *dpy;
bool debug = getenv("BENCH_XWATCH_DEBUG") != nullptr; /* every event on standard error */
int damage_event; /* the DamageNotify event code */

[[noreturn]] void die(const char *what, const char *more = "")
{
    fprintf(stderr, "bench_xwatch: %s%s\n", what, more);
    exit(1);
}

int ignore_errors(Display *, XErrorEvent *) { return 0; } /* a window gone meanwhile */

void *lib(const char *name)
{
    void *h = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (!h)
        die("cannot open ", name);
    return h;
}

template <typename F> void bind(void *h, F &slot, const char *name)
{
    void *f = dlsym(h, name);
    if (!f)
        die("missing X function ", name);
    memcpy(&slot, &f, sizeof f);
}

void x_open(void)
{
    void *x11 = lib("libX11.so.6"), *xdamage = lib("libXdamage.so.1"), *xtst = lib("libXtst.so.6");
#define B(h, name) bind(h, x.name, #name)
    B(x11, XOpenDisplay); B(x11, XDefaultRootWindow); B(x11, XSelectInput); B(x11, XNextEvent);
    B(x11, XPending); B(x11, XConnectionNumber); B(x11, XFlush); B(x11, XSync); B(x11, XFetchName);
    B(x11, XFree); B(x11, XGetGeometry); B(x11, XTranslateCoordinates); B(x11, XSetErrorHandler);
    B(xdamage, XDamageQueryExtension); B(xdamage, XDamageCreate);
    B(xtst, XTestFakeMotionEvent); B(xtst, XTestFakeButtonEvent);
#undef B
    dpy = x.XOpenDisplay(nullptr);
    if (!dpy)
        die("cannot open the display");
    int error_base = 0;
    if (!x.XDamageQueryExtension(dpy, &damage_event, &error_base))
        die("the X server has no DAMAGE extension");
    x.XSetErrorHandler(ignore_errors);
}

double now_ms(void)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Waits up to `ms` for X events; handles each with `on_event`. */
template <typename F> void pump(double ms, F &&on_event)
{
    if (!x.XPending(dpy)) {
        pollfd p{x.XConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, ms < 0 ? 0 : static_cast<int>(std::ceil(ms)));
    }
    while (x.XPending(dpy)) {
        XEvent ev{};
        x.XNextEvent(dpy, &ev);
        on_event(ev, now_ms());
    }
}

bool titled(Window w, const char *title)
{
    char *name = nullptr;
    bool same = x.XFetchName(dpy, w, &name) && name && strcmp(name, title) == 0;
    if (name)
        x.XFree(name);
    return same;
}

/* ---- processes ------------------------------------------------------------------- */

pid_t start(char **argv, const char *log)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        die("cannot fork");
    if (pid == 0) {
        int fd = open(log ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0)
            _exit(127);
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0)
            dup2(null_in, STDIN_FILENO);
        execvp(argv[0], argv);
        _exit(127);
    }
    return pid;
}

bool ended(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

/* ---- options ----------------------------------------------------------------------- */

struct options {
    const char *title = "Tazra";
    const char *log = nullptr;
    const char *console = nullptr;
    double quiet = -1;
    bool kill = false;
    Window window = 0;
    int rounds = 1;
    char **command = nullptr;
};

options parse(int argc, char **argv)
{
    options o;
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc)
                die("missing value of ", a.c_str());
            return argv[++i];
        };
        if (a == "--") {
            o.command = argv + i + 1;
            if (!o.command[0])
                die("no command after --");
            break;
        } else if (a == "--title") {
            o.title = value();
        } else if (a == "--log") {
            o.log = value();
        } else if (a == "--console") {
            o.console = value();
        } else if (a == "--quiet") {
            o.quiet = atof(value());
        } else if (a == "--rounds") {
            o.rounds = atoi(value());
        } else if (a == "--window") {
            o.window = strtoul(value(), nullptr, 0);
        } else if (a == "--kill") {
            o.kill = true;
        } else {
            die("unknown option ", a.c_str());
        }
    }
    return o;
}

/* ---- launch: exec to mapped and drawn ---------------------------------------------- */

int launch(const options &o)
{
    if (!o.command)
        die("launch needs -- CMD");
    double quiet = o.quiet < 0 ? 300 : o.quiet;
    x_open();
    Window root = x.XDefaultRootWindow(dpy);
    x.XSelectInput(dpy, root, SubstructureNotifyMask);
    x.XSync(dpy, 0);

    double t0 = now_ms();
    pid_t pid = start(o.command, o.log);
    Window target = 0;
    double mapped = 0, drawn = 0;
    int damages = 0;
    auto on_event = [&](XEvent &ev, double t) {
        if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) {
            /* watched from its creation, so no drawing escapes us */
            x.XDamageCreate(dpy, ev.xcreatewindow.window, XDamageReportRawRectangles);
        } else if (ev.type == MapNotify && !target && titled(ev.xmap.window, o.title)) {
            target = ev.xmap.window;
            mapped = t;
            if (debug)
                fprintf(stderr, "  %8.2f mapped\n", t - t0);
        } else if (ev.type == damage_event + 0 /* XDamageNotify */) {
            auto &d = reinterpret_cast<XDamageNotifyEvent &>(ev);
            if (target && d.drawable == target) {
                drawn = t;
                damages++;
                if (debug)
                    fprintf(stderr, "  %8.2f damage %d,%d %ux%u\n", t - t0, d.area.x, d.area.y, d.area.width,
                            d.area.height);
            }
        }
    };
    double limit = t0 + 60000;
    for (;;) {
        double t = now_ms();
        if (target && damages && t - drawn >= quiet)
            break;
        if (t > limit) {
            kill(pid, SIGKILL);
            die("no window drawn within 60 s");
        }
        if (ended(pid))
            die("the program ended before its window was drawn");
        pump(damages ? drawn + quiet - t : 20, on_event);
    }
    unsigned width = 0, height = 0, border = 0, depth = 0;
    Window r = 0;
    int wx = 0, wy = 0;
    x.XGetGeometry(dpy, target, &r, &wx, &wy, &width, &height, &border, &depth);
    printf("pid=%d window=%lu mapped=%.2f drawn=%.2f width=%u height=%u damages=%d\n", pid, target, mapped - t0,
           drawn - t0, width, height, damages);
    fflush(stdout);
    if (o.kill) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return 0;
}

/* ---- time: a command from fork to exit -------------------------------------------- */

int time_command(const options &o)
{
    if (!o.command)
        die("time needs -- CMD");
    double t0 = now_ms();
    pid_t pid = start(o.command, o.log);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    double t = now_ms() - t0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die("the command failed: ", o.command[0]);
    printf("ms=%.2f\n", t);
    return 0;
}

/* ---- create: click to logo shown --------------------------------------------------- */

/* Lines of exactly 50 "-" in the console file. */
long console_dashes(const char *file)
{
    FILE *f = fopen(file, "r");
    if (!f)
        return 0;
    long n = 0;
    char line[256];
    while (fgets(line, sizeof line, f))
        if (strcmp(line, "--------------------------------------------------\n") == 0)
            n++;
    fclose(f);
    return n;
}

off_t file_size(const char *file)
{
    struct stat st;
    return stat(file, &st) == 0 ? st.st_size : -1;
}

int create(const options &o)
{
    if (!o.window || !o.console)
        die("create needs --window and --console");
    double quiet = o.quiet < 0 ? 200 : o.quiet;
    x_open();
    Window root = x.XDefaultRootWindow(dpy), r = 0;
    int wx = 0, wy = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!x.XGetGeometry(dpy, o.window, &r, &wx, &wy, &width, &height, &border, &depth) || !width)
        die("no such window");
    double scale = width / 560.0;
    auto px = [&](double units) { return static_cast<int>(std::nearbyint(units * scale)); };
    /* the image area and the "Create" button of the layout */
    const int area_x = px(15), area_y = px(310), area_w = px(530), area_h = px(150);
    Window child = 0;
    int rx = 0, ry = 0;
    x.XTranslateCoordinates(dpy, o.window, root, px(335) + px(65) / 2, px(470) + px(22) / 2, &rx, &ry, &child);
    x.XDamageCreate(dpy, o.window, XDamageReportRawRectangles);
    x.XTestFakeMotionEvent(dpy, -1, rx, ry, 0);
    x.XSync(dpy, 0);

    for (int round = 0; round < o.rounds; round++) {
        long before = console_dashes(o.console);
        double shown = 0, t0 = now_ms();
        auto on_event = [&](XEvent &ev, double t) {
            if (ev.type != damage_event + 0)
                return;
            auto &d = reinterpret_cast<XDamageNotifyEvent &>(ev);
            const XRectangle &a = d.area;
            if (debug)
                fprintf(stderr, "  %8.2f damage %lu %d,%d %ux%u\n", t - t0, d.drawable, a.x, a.y, a.width, a.height);
            if (d.drawable == o.window && a.x < area_x + area_w && a.x + a.width > area_x &&
                a.y < area_y + area_h && a.y + a.height > area_y)
                shown = t;
        };
        pump(0, on_event); /* drawing from before the click does not count */
        shown = 0;
        x.XTestFakeButtonEvent(dpy, 1, 1, 0);
        x.XFlush(dpy);
        t0 = now_ms();
        x.XTestFakeButtonEvent(dpy, 1, 0, 0);
        x.XFlush(dpy);
        double limit = t0 + 60000, closed = 0;
        off_t seen = -1;
        for (;;) {
            double t = now_ms();
            if (!closed) {
                off_t size = file_size(o.console);
                if (size != seen) {
                    seen = size;
                    if (debug)
                        fprintf(stderr, "  %8.2f console %ld bytes\n", t - t0, static_cast<long>(size));
                    if (console_dashes(o.console) >= before + 2)
                        closed = t;
                }
            }
            if (closed && shown && t - shown >= quiet && t - closed >= quiet)
                break;
            if (t > limit)
                die("no Create finished within 60 s");
            pump(closed ? quiet / 4 : 2, on_event);
        }
        printf("create=%.2f\n", shown - t0);
        fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        die("usage: bench_xwatch launch|time|create [options] [-- CMD...]");
    std::string what = argv[1];
    options o = parse(argc, argv);
    if (what == "launch")
        return launch(o);
    if (what == "time")
        return time_command(o);
    if (what == "create")
        return create(o);
    die("unknown command ", argv[1]);
}
