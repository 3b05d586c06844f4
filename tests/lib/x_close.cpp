/* x_close.cpp - asks a window to close, as a window manager's close button
 * does: sends it the WM_DELETE_WINDOW client message of WM_PROTOCOLS.
 *
 * usage: x_close WINDOW-ID   (decimal or 0x hexadecimal; DISPLAY names the server)
 * Exits 0 when the message was sent, 1 otherwise. libX11 is looked up at
 * run time, so the tests need no X development files.
 */
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

typedef unsigned long XID;
typedef unsigned long Atom;
typedef int Bool;

struct XClientMessageEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    void *display;
    XID window;
    Atom message_type;
    int format;
    long l[5];
};
union XEvent {
    int type;
    XClientMessageEvent xclient;
    long pad[24];
};
const int ClientMessage = 33;
const long NoEventMask = 0;

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: x_close WINDOW-ID\n");
        return 1;
    }
    XID window = strtoul(argv[1], nullptr, 0);
    void *x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!x11 || !window) {
        fprintf(stderr, "x_close: %s\n", x11 ? "no window id" : dlerror());
        return 1;
    }
    auto open_display = reinterpret_cast<void *(*)(const char *)>(dlsym(x11, "XOpenDisplay"));
    auto intern_atom = reinterpret_cast<Atom (*)(void *, const char *, Bool)>(dlsym(x11, "XInternAtom"));
    auto send_event = reinterpret_cast<int (*)(void *, XID, Bool, long, XEvent *)>(dlsym(x11, "XSendEvent"));
    auto sync = reinterpret_cast<int (*)(void *, Bool)>(dlsym(x11, "XSync"));
    auto close_display = reinterpret_cast<int (*)(void *)>(dlsym(x11, "XCloseDisplay"));
    if (!open_display || !intern_atom || !send_event || !sync || !close_display) {
        fprintf(stderr, "x_close: libX11 lacks a function\n");
        return 1;
    }
    void *display = open_display(nullptr);
    if (!display) {
        fprintf(stderr, "x_close: cannot open the display\n");
        return 1;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", 0);
    ev.xclient.format = 32;
    ev.xclient.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", 0));
    ev.xclient.l[1] = 0; /* CurrentTime */
    int sent = send_event(display, window, 0, NoEventMask, &ev);
    sync(display, 0);
    close_display(display);
    return sent ? 0 : 1;
}
