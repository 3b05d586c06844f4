#!/usr/bin/python3
"""drop_target.py DIR TITLE X Y TYPE - a window of another toolkit (GTK 3)
that takes drops of TYPE ("image/png" or "text/uri-list") as the programs a
user drops a logo on do: an image editor takes the picture's bytes, a file
manager the file that a URI names, copied at once.

It asks for its window at X, Y (300 x 200) and, in DIR:
  ready            once the window is on the screen
  over             once a drag over it was answered (written after the
                   answer is on its way to the source, so a release of the
                   button after it drops)
  events           one line per drag that comes over it, per drop and per
                   datum: "enter OFFERS", "drop OFFERS ACTIONS",
                   "data TYPE LENGTH"
  N.data           the N-th drop's data as it came
  N.file           for a URI list whose one URI names a local file: that
                   file's bytes, read when the data came
  N.done           written last for the N-th drop: "ok", or "none" when
                   the source gave no data
"""
import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

out, title, x, y, wanted = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
drops = 0
entered = False


def write(name, data, mode="wb"):
    """Writes a file whole under its name (a temporary renamed), so that a
    test waiting for it never reads part of it."""
    path = os.path.join(out, name)
    with open(path + ".part", mode) as f:
        f.write(data)
    os.rename(path + ".part", path)


def note(line):
    with open(os.path.join(out, "events"), "a") as f:
        f.write(line + "\n")


def offers(context):
    return [t.name() for t in context.list_targets()]


def on_motion(widget, context, px, py, time):
    global entered
    taken = wanted in offers(context)
    Gdk.drag_status(context, Gdk.DragAction.COPY if taken else 0, time)
    widget.get_display().flush()  # the answer is sent before it is told
    if not entered:
        entered = True
        note("enter " + ",".join(offers(context)))
        if taken:
            write("over", "yes\n", "w")
    return True


def on_leave(widget, context, time):
    global entered
    entered = False


def on_drop(widget, context, px, py, time):
    actions = int(context.get_actions())
    note("drop %s %d" % (",".join(offers(context)), actions))
    if wanted not in offers(context):
        Gtk.drag_finish(context, False, False, time)
        return True
    widget.drag_get_data(context, Gdk.Atom.intern(wanted, False), time)
    return True


def on_data(widget, context, px, py, selection, info, time):
    global drops
    drops += 1
    data = selection.get_data() if selection.get_length() >= 0 else b""
    note("data %s %d" % (selection.get_target().name(), selection.get_length()))
    write("%d.data" % drops, data or b"")
    if wanted == "text/uri-list":
        uris = selection.get_uris() or []
        if len(uris) == 1 and uris[0].startswith("file://"):
            try:
                path = GLib.filename_from_uri(uris[0])[0]
                with open(path, "rb") as f:
                    write("%d.file" % drops, f.read())
            except (OSError, GLib.Error) as e:
                note("unreadable %s" % e)
    Gtk.drag_finish(context, bool(data), False, time)
    write("%d.done" % drops, "ok\n" if data else "none\n", "w")


def on_map(widget, event):
    write("ready", "yes\n", "w")
    return False


window = Gtk.Window(title=title)
window.set_default_size(300, 200)
window.move(x, y)
area = Gtk.Label(label="Drop " + wanted + " here")
window.add(area)
# no default handling: the answers and the request are this program's own,
# so that it tells when it answered
area.drag_dest_set(0, [Gtk.TargetEntry.new(wanted, 0, 0)], Gdk.DragAction.COPY)
area.connect("drag-motion", on_motion)
area.connect("drag-leave", on_leave)
area.connect("drag-drop", on_drop)
area.connect("drag-data-received", on_data)
window.connect("map-event", on_map)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
