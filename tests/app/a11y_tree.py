#!/usr/bin/env python3
"""a11y_tree.py - reads a running program's windows as a screen reader
does: through the AT-SPI bus, with pyatspi.

  a11y_tree.py PID TITLE SECONDS [WAIT_ROLE WAIT_NAME]

Waits (up to SECONDS) until the application of process PID shows a window
(frame or dialog) named TITLE on the bus that holds at least one push button (and, when
given, an accessible of WAIT_ROLE named WAIT_NAME, e.g. the logo after a
Create), then prints every accessible of that frame in tree order, one a
line: "role<TAB>name<TAB>description<TAB>depth", the window first. The cells of tables and
trees are left out (a font list has thousands); the table itself is
printed. Exits 0 with the dump, 2 when the frame did not come in time, 3
when the bus cannot be reached. Names and descriptions are written on
one line each (backslash, tab and newline as \\\\, \\t and \\n).
"""
import sys
import time


def one_line(text):
    return (text or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


# A push button's role (number 43) is named "push button" by AT-SPI 2.46
# (Debian 12) and "button" by 2.56 (Debian 13): the same role, one
# name for it here, the older one, so that a dump reads alike on both.
ROLE_NAMES = {"button": "push button"}


def role_name(node):
    name = node.getRoleName()
    return ROLE_NAMES.get(name, name)


def walk(node, depth, out):
    role = role_name(node)
    out.append((role, node.name or "", node.description or "", depth))
    if role in ("table", "tree table", "tree", "list"):
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def find_frame(desktop, pid, title):
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
            for j in range(app.childCount):
                frame = app.getChildAtIndex(j)
                if frame is not None and role_name(frame) in ("frame", "dialog") and frame.name == title:
                    return frame
        except Exception:  # an application that went away while we asked
            continue
    return None


def main():
    if len(sys.argv) not in (4, 6):
        print(__doc__.strip(), file=sys.stderr)
        return 64
    pid, title, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    wanted = tuple(sys.argv[4:6])
    try:
        import pyatspi

        desktop = pyatspi.Registry.getDesktop(0)
    except Exception as e:  # no bus, no registry
        print("the AT-SPI bus cannot be reached: %s" % e, file=sys.stderr)
        return 3
    deadline = time.monotonic() + seconds
    while True:
        frame = find_frame(desktop, pid, title)
        rows = []
        if frame is not None:
            try:
                walk(frame, 0, rows)
            except Exception:  # the tree changed while we read it
                rows = []
        ready = any(r[0] == "push button" for r in rows)
        if ready and wanted:
            ready = any(r[0] == wanted[0] and r[1] == wanted[1] for r in rows)
        if ready:
            for role, name, description, depth in rows:
                print("%s\t%s\t%s\t%d" % (role, one_line(name), one_line(description), depth))
            return 0
        if time.monotonic() > deadline:
            print("no window \"%s\" of process %d on the AT-SPI bus in %g s%s" %
                  (title, pid, seconds, " with %s \"%s\"" % wanted if wanted else ""), file=sys.stderr)
            for role, name, description, depth in rows:
                print("%s\t%s\t%s\t%d" % (role, one_line(name), one_line(description), depth))
            return 2
        time.sleep(0.2)


if __name__ == "__main__":
    sys.exit(main())
