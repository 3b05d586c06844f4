#!/bin/bash
# A logo file dropped onto the real window as a user drops it from a file
# manager: under a window manager (icewm), the first button pressed on a
# window of another toolkit (GTK 3, tests/app/drag_source.py) that offers
# the file's URI (text/uri-list), the pointer moved in steps (xdotool) onto
# Tazra's window, then released. A logo that tazra-render wrote sets every
# control from the recipe inside it and Create makes that very logo again;
# a PNG without a recipe leaves the controls as they were and the status
# line says why.
# usage: e2e_drop.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE   (under tests/lib/with-xvfb)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
e2e_init "$1" "$2" "$3" "$4" drop
render=$(dirname "$2")/tazra-render

need_gtk3_python

start_icewm
wait_icewm

# the drag source at the screen's left, the window beside it
source_dir=$tmp/source
mkdir -p "$source_dir"
GDK_BACKEND=x11 HOME=$tmp/wm-home "$python" "$src/tests/app/drag_source.py" "$source_dir" Files 5 100 \
  >"$source_dir/log" 2>&1 &
e2e_pids="$e2e_pids $!"
wait_for 20 test -f "$source_dir/ready" ||
  { bad "the drag source opens its window (log: $(head -c 300 "$source_dir/log"))"; finish; }
source_wid=$(xdotool search --onlyvisible --name '^Files$' | head -n 1)

tazra_start || { finish; exit 1; }
probe_at_rest
if overlaps "$(geometry "$source_wid")" "$(geometry "$wid")"; then
  bad "the drag source lies beside the window (source $(geometry "$source_wid"), window $(geometry "$wid"))"
  finish
fi
need_family "DejaVu Serif" || { finish; exit 1; }

logo=$tmp/dropped.png
"$render" --font "DejaVu Serif" --color '#30C030' --no-3d --light down --size 320x140 \
  --extra "Arc 60" -o "$logo" "Dropped 100%" >/dev/null 2>"$tmp/render.err" ||
  { bad "tazra-render makes the logo to drop ($(cat "$tmp/render.err"))"; finish; }
plain=$tmp/plain.png
convert -size 20x10 xc:red "$plain"

# drop FILE: drags FILE from the source onto the middle of Tazra's window
# in 20 steps and drops it there; fails when no drop asked for the file
drop() {
  local g w i fx fy tx ty given
  echo "$1" >"$source_dir/offer"
  given=$(cat "$source_dir/given" 2>/dev/null | wc -l)
  read -r -a g <<<"$(geometry "$source_wid")"
  read -r -a w <<<"$(geometry "$wid")"
  fx=$((g[0] + g[2] / 2)) fy=$((g[1] + g[3] / 2))
  tx=$((w[0] + w[2] / 2)) ty=$((w[1] + w[3] / 2))
  xdotool mousemove "$fx" "$fy"
  xdotool mousedown 1
  for ((i = 1; i <= 20; i++)); do
    xdotool mousemove "$((fx + (tx - fx) * i / 20))" "$((fy + (ty - fy) * i / 20))"
  done
  # the window answers the motion before the release drops there
  wait_for 10 test -s "$source_dir/begun"
  xdotool mousemove "$((tx + 1))" "$ty"
  xdotool mouseup 1
  wait_for 10 sh -c '[ -f "$1" ] && [ "$(wc -l <"$1")" -gt "$2" ]' sh "$source_dir/given" "$given" ||
    { bad "the window asks for the dropped file's URI"; return 1; }
}

# ---- a PNG without a recipe: nothing changes ------------------------------------
entry_before=$(entry_text)
family_before=$(selected_family)
drop "$plain" || { finish; exit 1; }
wait_console 1 "Open failed: " || bad "a file without a recipe is refused on the console"
probe_at_rest
expect_eq "a dropped file without a recipe: the status says why" "$(status_text)" \
  "Open failed: $plain holds no recipe (no Tazra log line in its comment)"
expect_eq "... the text is as it was" "$(entry_text)" "$entry_before"
expect_eq "... and the family" "$(selected_family)" "$family_before"
expect_eq "... and no Create ran" "$(grep -c -x -- "$dashes" "$out")" 0

# ---- a logo with its recipe: every control, and Create ---------------------------
drop "$logo" || { finish; exit 1; }
wait_console 1 "Opened the recipe of " || bad "the dropped logo's recipe is opened"
expect_recipe_taken "$logo" "Dropped 100%" "DejaVu Serif"
finish
