#!/usr/bin/python3
"""drag_source.py DIR TITLE X Y - a window of another toolkit (GTK 3) from
which a file is dragged as from a file manager: it offers text/uri-list,
the URI of the file that DIR/offer names (one path a line, read when the
drop asks for it, so one window serves several drags).

It asks for its window at X, Y (300 x 200) and, in DIR:
  ready      once the window is on the screen
  begun      appended a line once a drag has begun
  given      appended the URI once a drop has asked for and got it
  ended      appended a line once a drag has ended
"""
import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

out, title, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])


def note(name, line):
    with open(os.path.join(out, name), "a") as f:
        f.write(line + "\n")


def on_get(widget, context, selection, info, time):
    with open(os.path.join(out, "offer")) as f:
        path = f.read().strip()
    uri = GLib.filename_to_uri(os.path.abspath(path), None)
    selection.set_uris([uri])
    note("given", uri)


def on_map(widget, event):
    note("ready", "yes")
    return False


window = Gtk.Window(title=title)
window.set_default_size(300, 200)
window.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="Drag the file from here"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                    Gdk.DragAction.COPY)
box.connect("drag-begin", lambda w, c: note("begun", "yes"))
box.connect("drag-data-get", on_get)
box.connect("drag-end", lambda w, c: note("ended", "yes"))
window.connect("map-event", on_map)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
