#!/bin/bash
# A logo's recipe opened in the real window under a window manager (icewm):
# "Open…" in the image area's menu shows a file chooser in ~/tazra; a logo that
# tazra-render wrote, its path typed into the chooser, sets every control
# from the recipe inside it and Create makes that very logo again. A PNG
# without a recipe leaves the controls as they were and the status line
# says why; Cancel leaves everything as it was.
# usage: e2e_open.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE   (under tests/lib/with-xvfb)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_controls.sh"
e2e_init "$1" "$2" "$3" "$4" open
render=$(dirname "$2")/tazra-render

start_icewm
wait_icewm

tazra_start || { finish; exit 1; }
probe_at_rest
need_family "DejaVu Serif" || { finish; exit 1; }

# the logo to open, with settings none of which is the window's start, in
# ~/tazra, where the chooser starts (as Save puts the logos there)
logo="$home/tazra/opened logo.png"
"$render" --font "DejaVu Serif" --color '#C03030' --no-shadow --compose xor --light up --size 300x120 \
  --extra "Arc 120" -o "$logo" "Opened 100%" >/dev/null 2>"$tmp/render.err" ||
  { bad "tazra-render makes the logo to open ($(cat "$tmp/render.err"))"; finish; }
plain=$home/tazra/plain.png
convert -size 20x10 xc:red "$plain"

click_image_area() { xdotool mousemove --window "$wid" "$(sc ${image_middle% *})" "$(sc ${image_middle#* })" click "$1"; }
# chooser_xid: the X window of the mapped file chooser, or nothing
chooser_xid() { widgets type=GtkFileChooserDialog mapped=1 | head -n 1 | field xid; }
chooser_shown() { probe_now && [ -n "$(chooser_xid)" ]; }
chooser_gone() { probe_now && [ -z "$(chooser_xid)" ]; }
# open_chooser: Open… from the image area's menu, until the chooser shows
open_chooser() {
  click_image_area 3
  wait_popup 1 || { bad "a right click on the image area opens the menu"; return 1; }
  menu_choose "Open…"
  wait_for 20 chooser_shown || { bad "Open… shows a file chooser"; return 1; }
  xdotool windowfocus --sync "$(chooser_xid)" 2>/dev/null
}
# choose FILE: types the name of FILE (in the folder the chooser shows)
# into the chooser as a user does and opens it
location() { widgets type=GtkFileChooserEntry mapped=1 | head -n 1; }
location_shown() { probe_now && [ -n "$(location)" ]; }
location_holds() { probe_now && [ "$(location | field text)" = "$1" ]; }
choose() {
  # Ctrl+L shows the location entry (a chooser may show it from the start:
  # the toolkit keeps that mode for the next one)
  probe_now
  [ -n "$(location)" ] || xdotool key --clearmodifiers ctrl+l
  wait_for 10 location_shown || { bad "the chooser shows its location entry"; return 1; }
  xdotool type --delay 20 "${1##*/}"
  wait_for 10 location_holds "${1##*/}" || { bad "the chooser's location holds ${1##*/}"; return 1; }
  xdotool key Return
  wait_for 20 chooser_gone || { bad "the chooser closes when a file is opened"; return 1; }
}

# ---- a PNG without a recipe: nothing changes ------------------------------------
entry_before=$(entry_text)
family_before=$(selected_family)
open_chooser || { finish; exit 1; }
expect_eq "the chooser is titled" "$(widgets type=GtkFileChooserDialog mapped=1 | head -n 1 | field title)" "Open a logo's recipe"
choose "$plain"
wait_console 1 "Open failed: " || bad "a file without a recipe is refused on the console"
probe_at_rest
expect_eq "a file without a recipe: the status says why" "$(status_text)" \
  "Open failed: $plain holds no recipe (no Tazra log line in its comment)"
expect_eq "... the text is as it was" "$(entry_text)" "$entry_before"
expect_eq "... and the family" "$(selected_family)" "$family_before"
expect_eq "... and no Create ran" "$(grep -c -x -- "$dashes" "$out")" 0
expect_true "the program lives on" alive

# ---- Cancel: nothing changes ------------------------------------------------------
open_chooser || { finish; exit 1; }
xdotool key Escape
expect_true "Escape closes the chooser" wait_for 20 chooser_gone
probe_at_rest
expect_eq "... and nothing changed" "$(entry_text)|$(grep -c -x -- "$dashes" "$out")" "$entry_before|0"

# ---- the logo's recipe: every control, and Create --------------------------------
open_chooser || { finish; exit 1; }
choose "$logo"
wait_console 1 "Opened the recipe of " || bad "the recipe is opened"
expect_recipe_taken "$logo" "Opened 100%" "DejaVu Serif"
finish
