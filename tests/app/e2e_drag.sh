#!/bin/bash
# The logo dragged out of the window, end to end, as a user drags it: under
# a window manager (icewm), the first button pressed on the logo and the
# pointer moved in steps (xdotool) onto a window of another toolkit (GTK 3,
# tests/app/drop_target.py), then released. One of them takes the picture
# (image/png), as an image editor does; the other a file (text/uri-list),
# copied at once, as a file manager does. Both get the logo's every pixel;
# the file is a copy in the window's own stage directory, named after the
# text, before Save, and the saved logo after it; a copy once dropped
# stays as it was while the window is open, and goes with the window.
# Without a logo no drag starts.
# usage: e2e_drag.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE [full]   (under tests/lib/with-xvfb)
#
# With "full" only the drag whose copy finds the window's runtime directory
# full (a small file system mounted for it, as root in a mount namespace of
# its own; skipped, saying why, where the machine refuses one): the file
# drop gets nothing, nothing is left of the copy, the status says why; the
# picture still goes, and the file once there is room again.
set -u
. "$1/tests/lib/check.sh"
part=${5:-plain}
if [ "$part" = full ] && [ -z "${E2E_MOUNTS:-}" ]; then
  in_own_mounts "the full runtime directory" "$0" "$@"
fi
. "$1/tests/lib/e2e.sh"
e2e_init "$1" "$2" "$3" "$4" "drag-$part"

need_gtk3_python

# ---- the window manager and the two drop targets ------------------------------
start_icewm
wait_icewm

# start_target NAME TITLE X Y TYPE: a drop target taking TYPE, its files
# in $tmp/NAME; waits until its window is on the screen
start_target() {
  local dir=$tmp/$1
  mkdir -p "$dir"
  GDK_BACKEND=x11 HOME=$tmp/wm-home "$python" "$src/tests/app/drop_target.py" "$dir" "$2" "$3" "$4" "$5" \
    >"$dir/log" 2>&1 &
  e2e_pids="$e2e_pids $!"
  if ! wait_for 20 test -f "$dir/ready"; then
    bad "the drop target $2 opens its window (log: $(head -c 300 "$dir/log"))"
    return 1
  fi
}
# one at each side of the screen, the window between them
start_target picture Picture 5 100 image/png || finish
start_target files Files $((${screen%%x*} - 310)) 100 text/uri-list || finish
picture_wid=$(xdotool search --onlyvisible --name '^Picture$' | head -n 1)
files_wid=$(xdotool search --onlyvisible --name '^Files$' | head -n 1)

if [ "$part" = full ]; then
  # a runtime directory on a small file system of its own
  small=$tmp/small-xdg
  mkdir -p "$small"
  mount -t tmpfs -o size=4m,mode=700 tazra-drag-full "$small" || { bad "a small file system mounts"; finish; }
  tazra_start XDG_RUNTIME_DIR="$small" || { finish; exit 1; }
  stage=$small/tazra/window-$pid
else
  tazra_start || { finish; exit 1; }
fi
probe_at_rest

for t in "$picture_wid" "$files_wid"; do
  if overlaps "$(geometry "$t")" "$(geometry "$wid")"; then
    bad "the drop targets lie beside the window (target $(geometry "$t"), window $(geometry "$wid"))"
    finish
  fi
done

# ---- dragging ----------------------------------------------------------------------

# logo_point: "X Y" on the screen, the middle of the image area's top image
logo_point() {
  local xy origin
  probe_dump
  xy=$(image_boxes | tail -n 1 | widget_middle)
  read -r -a origin <<<"$(geometry "$wid")"
  [ -n "$xy" ] && awk -v xy="$xy" -v x="${origin[0]}" -v y="${origin[1]}" 'BEGIN { split(xy, p, " "); print x + p[1], y + p[2] }'
}

# press_and_move TARGET_WINDOW: the first button pressed on the logo, the
# pointer moved in 20 steps to the middle of the target window
press_and_move() {
  local from to i g
  from=$(logo_point)
  read -r -a g <<<"$(geometry "$1")"
  to="$((g[0] + g[2] / 2)) $((g[1] + g[3] / 2))"
  read -r fx fy <<<"$from"
  read -r tx ty <<<"$to"
  xdotool mousemove "$fx" "$fy"
  xdotool mousedown 1
  for ((i = 1; i <= 20; i++)); do
    xdotool mousemove "$((fx + (tx - fx) * i / 20))" "$((fy + (ty - fy) * i / 20))"
  done
}

# drops NAME: how many drops the target NAME has finished
drops() { find "$tmp/$1" -maxdepth 1 -name '*.done' | wc -l; }

# drag_to NAME WINDOW: drags the logo onto the target, waits until the
# target answered, drops it there and waits until the target has what it
# was given; sets $got to the path of the drop's files without extension
# ($tmp/NAME/N). Fails when the target never answers or gets nothing.
drag_to() {
  local n
  n=$(($(drops "$1") + 1))
  rm -f "$tmp/$1/over"
  press_and_move "$2"
  if ! wait_for 10 test -f "$tmp/$1/over"; then
    xdotool mouseup 1
    bad "a drag of the logo comes over the window $1 (its events: $(tr '\n' ';' <"$tmp/$1/events" 2>/dev/null))"
    return 1
  fi
  xdotool mouseup 1
  if ! wait_for 10 test -f "$tmp/$1/$n.done"; then
    bad "the window $1 gets the drop (its events: $(tr '\n' ';' <"$tmp/$1/events"))"
    return 1
  fi
  got=$tmp/$1/$n
  probe_at_rest
}

# uri_path FILE: the local path that the one file:// URI of the URI list
# in FILE names, decoded as the standard says
uri_path() {
  "$python" -c 'import sys
from gi.repository import GLib
lines = open(sys.argv[1], "rb").read().decode("ascii").split("\r\n")
assert len(lines) == 2 and lines[1] == "", lines
print(GLib.filename_from_uri(lines[0])[0])' "$1"
}

# ---- a runtime directory that is full ------------------------------------------------
if [ "$part" = full ]; then
  create_and_wait
  logo=$stage/tazra.png
  dd if=/dev/zero of="$small/filler" bs=64k 2>/dev/null # until nothing is left
  if drag_to files "$files_wid"; then
    expect_eq "a full runtime directory: the file drop gets nothing" "$(cat "$got.done")" none
    expect_match "... the status says why" "$(status_text)" '^Drag failed: .*no space left in '
    expect_eq "... so does the console" "$(console_count "Drag failed: ")" 1
    expect_eq "... and nothing is left of the copy" "$(find "$stage" -name 'drag-*')" ""
  fi
  if drag_to picture "$picture_wid"; then
    expect_true "... the picture needs no room: it goes whole (AE 0)" same_picture "$got.data" "$logo"
  fi
  rm -f "$small/filler"
  if drag_to files "$files_wid"; then
    expect_true "with room again the file goes (AE 0)" same_picture "$got.file" "$logo"
  fi
  finish
  exit
fi

# ---- without a logo, no drag ------------------------------------------------------
# The start picture is no logo: pressing on it and moving onto a target
# starts nothing (seen afterwards: the first drag that the target ever
# sees is the one of the logo below).
press_and_move "$files_wid"
xdotool mouseup 1
probe_at_rest
expect_eq "before Create: the status still counts the fonts" "$(status_text | grep -c 'unique fonts available')" 1

# ---- before Save: a copy in the window's stage directory ------------------------------
create_and_wait
logo=$stage/tazra.png
cp "$logo" "$tmp/first-logo.png"
if drag_to files "$files_wid"; then
  events=$(cat "$tmp/files/events")
  expect_eq "the first drag that ever came over a target is the logo's (none started from the start picture)" \
    "$(grep -c '^enter' <<<"$events")" 1
  expect_match "the drag offers image/png and text/uri-list" "$(grep '^drop' <<<"$events")" \
    '^drop (.*,)?image/png(,.*)? '
  expect_match "... text/uri-list among them" "$(grep '^drop' <<<"$events")" '^drop (.*,)?text/uri-list(,.*)? '
  expect_eq "... for a copy only (the drop may not move or link the file)" "$(grep '^drop' <<<"$events" | awk '{ print $3 }')" 2
  copy=$(uri_path "$got.data")
  expect_eq "before Save: the URI names a copy in the window's own stage directory, named after the text" \
    "$copy" "$stage/drag-1/Tazra.png"
  expect_true "... which the file manager copied with every pixel of the logo (AE 0)" same_picture "$got.file" "$logo"
  expect_true "... and which holds the logo while the window is open" same_picture "$copy" "$logo"
  expect_eq "... with nothing else beside it (no half-written file)" "$(ls -A "$stage/drag-1")" Tazra.png
fi
if drag_to picture "$picture_wid"; then
  expect_eq "the picture target gets a PNG of the logo's size" "$(identify -format '%m %w x %h' "$got.data" 2>&1)" \
    "PNG $(identify -format '%w x %h' "$logo")"
  expect_true "... with every pixel and the transparency of the logo (AE 0)" same_picture "$got.data" "$logo"
fi
# the same logo dragged again: the same copy
if drag_to files "$files_wid"; then
  expect_eq "the same logo dragged again names the same copy" "$(uri_path "$got.data")" "$stage/drag-1/Tazra.png"
fi

# ---- after Save: the saved logo ------------------------------------------------------------
save_and_wait
saved_name=$(status_text | sed -n 's/.*(saved as \(.*\))$/\1/p')
expect_match "Save names the file in the status line" "$saved_name" '^tazra_[0-9]{6}-[0-9]{6}\.png$'
if drag_to files "$files_wid"; then
  expect_eq "after Save: the URI names the saved file" "$(uri_path "$got.data")" "$home/tazra/$saved_name"
  expect_true "... and the file manager's copy has every pixel of the logo (AE 0)" same_picture "$got.file" "$logo"
fi
if drag_to picture "$picture_wid"; then
  expect_true "after Save: the picture target gets the logo (AE 0)" same_picture "$got.data" "$logo"
fi

# ---- another logo: a copy of its own, the first one kept ---------------------------------
# a text with a "/" and a leading "." names a plain, visible file
set_entry ".Neu/2 x"
create_and_wait
expect_true "the new logo differs from the first" test "$(pixels_differ "$logo" "$tmp/first-logo.png")" != 0
if drag_to files "$files_wid"; then
  expect_eq "a new logo, not saved: a new copy, its name after the text made safe" \
    "$(uri_path "$got.data")" "$stage/drag-2/_Neu_2 x.png"
  expect_match "... its URI escapes the blank" "$(head -n 1 "$got.data")" '/_Neu_2%20x\.png'
  expect_true "... with every pixel of the new logo (AE 0)" same_picture "$got.file" "$logo"
fi
if drag_to picture "$picture_wid"; then
  expect_true "the picture target gets the new logo (AE 0)" same_picture "$got.data" "$logo"
fi
expect_true "the first copy still holds the first logo" same_picture "$stage/drag-1/Tazra.png" "$tmp/first-logo.png"
expect_true "the saved file still holds the first logo" same_picture "$home/tazra/$saved_name" "$tmp/first-logo.png"

# ---- the window's end takes the copies, not what was dropped ---------------------------
click_exit
tazra_wait_exit 10
expect_eq "Exit ends the window" "$status" 0
expect_true "the copies went with the window" test ! -e "$stage"
expect_true "what the file manager copied stays" test -s "$tmp/files/1.file"
expect_true "the saved logo stays" test -s "$home/tazra/$saved_name"

finish
