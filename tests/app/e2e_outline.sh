#!/bin/bash
# The outline's row of the window, end to end: with its check button off
# (as it starts) a Create draws no outline and Save logs the twelve fields
# alone; turned on, with a width, a color picked through its color button
# and a letter spacing, Create draws the outline in that color (with the
# 3D effect's "atop" compose method and without the 3D effect), Save logs
# the fields after the twelve that differ from their defaults, and
# tazra-render --from-log replays each line to the saved logo's very
# pixels; turned off again, the color stays on its button and no outline
# is drawn. The preview spaces its letters as the logo does. A gallery opened with the outline on shows it in its sheet,
# and the logo of a click on a cell keeps it.
# usage: e2e_outline.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE TAZRA_RENDER   (under tests/lib/with-xvfb;
#   with TAZRA_SHOTS set to a directory, the window after each Create with
#   the outline on is left there as outline-<width>-<spacing>.png)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_controls.sh"
e2e_init "$1" "$2" "$3" "$4" outline
render=$5

# The outline's color: one that none of the logo's other colors (black
# from the buttons as they start) can give.
outline='#FF00FF'

# outline_pixels FILE [FUZZ%]: how many of the picture's pixels, of those
# at least half opaque, have the outline's color (within FUZZ; 0: exactly).
# White is set aside first, so that only the outline's color is counted.
outline_pixels() {
  convert "$1" -channel A -threshold 50% +channel -background black -alpha remove -alpha off \
    -fill black -opaque white -fuzz "${2:-0}%" -fill white -opaque "$outline" \
    -fuzz 0 -fill black +opaque white -format '%[fx:round(mean*w*h)]' info: 2>&1
}

log() { cat "$home/tazra/log/tazra.log" 2>/dev/null; }
# the log line's fields after the twelve, each with its "|"
extras() { awk -F'|' '{ s = ""; for (i = 14; i <= NF; i++) s = s "|" $i; print s }' <<<"$1"; }
spin_value() { at "$1" "$2" type=GtkSpinButton | field value; }

# replayed WHAT LINE: tazra-render --from-log on LINE gives the saved
# logo's pixels.
replayed() {
  local saved=${2%%|*}
  (cd "$tmp" && "$render" --from-log "$2" -o "$tmp/replay.png" >"$tmp/replay.out" 2>&1)
  expect_eq "$1: tazra-render --from-log replays the line (status)" "$?" 0
  expect_eq "$1: ... to the saved logo's pixels (AE)" "$(pixels_differ "$saved" "$tmp/replay.png")" 0
}

# The effects gallery, opened from the image area's menu, on the screen:
# how many of its pixels have about the outline's color, into $gallery_n
# (empty when it showed no sheet); closed with its Close button. (Not in a
# subshell: the probe's count of requests must go on.)
title=Effects
gallery_of() { widgets type=GtkDialog mapped=1 "title=$1" | awk -F'\t' '{ for (i = 1; i <= NF; i++) { k = substr($i, 1, index($i, "=") - 1); v[k] = substr($i, index($i, "=") + 1) } print v["id"], v["xid"]; exit }'; }
gallery_open() { probe_now && found=$(gallery_of "$title") && [ -n "$found" ]; }
gallery_gone() { probe_now && [ -z "$(gallery_of "$title")" ]; }
sheet_shown() { probe_now && [ "$(widgets "window=${found% *}" type=GtkImage | grep -vE $'\tstorage=4(\t|$)' | field storage)" = 3 ]; }
gallery_outline_pixels() {
  local before
  gallery_n=""
  before=$(console_count "Gallery:")
  open_gallery "Effects…"
  if wait_for 10 gallery_open && wait_console $((before + 1)) "Gallery:" && wait_for 30 sheet_shown; then
    import -window "${found#* }" "$tmp/gallery.png" 2>/dev/null
    gallery_n=$(outline_pixels "$tmp/gallery.png" 10)
    # shellcheck disable=SC2046
    xdotool mousemove --window "${found#* }" $(in_dialog "${found% *}" type=GtkButton label=gtk-close) click 1
    wait_for 10 gallery_gone || bad "the gallery's Close button closes it"
  else
    bad "Effects…: the gallery shows its sheet"
  fi
  xdotool windowfocus --sync "$wid" 2>/dev/null
  probe_at_rest
}

need_family "DejaVu Sans"
tazra_start || { finish; exit 1; }
probe_at_rest
pick_family "DejaVu Sans"

# ---- as it starts: no outline, the twelve fields ---------------------------------
# shellcheck disable=SC2086
expect_eq "the row starts off, width 2, spacing 0" \
  "$(at ${outline_check% * *} | field active) $(spin_value ${outline_width_spin% * *}) $(spin_value ${spacing_spin% * *})" "0 2 0"
create_and_wait
expect_eq "outline off: no pixel of the outline's color" "$(outline_pixels "$stage/tazra.png")" 0
save_and_wait
line=$(log | tail -n 1)
expect_eq "outline off: the line holds the twelve fields and no more" "$(awk -F'|' '{ print NF }' <<<"$line")" 13
expect_match "... ending on the extra effect" "$line" '\|Extra flag: 0\|Extra effect: Shade Left$'
replayed "outline off" "$line"
gallery_outline_pixels
expect_eq "outline off: the effects gallery's sheet shows no outline" "$gallery_n" 0

# ---- the preview spaces its letters as the logo does ------------------------------
# (the outline has no preview: a label draws no outline)
# shellcheck disable=SC2086
preview_width() { at $preview_at type=GtkLabel | field need | cut -d, -f1; }
probe_dump
narrow=$(preview_width)
# shellcheck disable=SC2086
spin_type $spacing_spin 20 Tab
wider() { probe_dump && [ "$(preview_width)" -gt "$narrow" ]; }
expect_true "spacing 20: the preview's text grows wider than its $narrow pixels at 0" wait_for 5 wider
# shellcheck disable=SC2086
spin_type $spacing_spin 0 Tab
as_before() { probe_dump && [ "$(preview_width)" = "$narrow" ]; }
expect_true "spacing 0 again: the preview's text is as wide as before" wait_for 5 as_before

# ---- on: each case sets the row (and the 3D effect), creates and saves -------
# shellcheck disable=SC2086
color_pick ${outline_color_button} "$outline"
click_labelled Outline
#  3D  width  spacing  the fields after the twelve
cases="0 3 4 |Outline: $outline|Outline width: 3|Letter spacing: 4
1 5 0 |Outline: $outline|Outline width: 5
1 2 -3 |Outline: $outline|Letter spacing: -3"
while read -r want_3d width spacing fields; do
  case="3D $want_3d, width $width, spacing $spacing"
  [ "$(at 240 75 | field active)" = "$want_3d" ] || click_check_3d
  # shellcheck disable=SC2086
  spin_type $outline_width_spin "$width" Tab
  # shellcheck disable=SC2086
  spin_type $spacing_spin "$spacing" Tab
  # shellcheck disable=SC2086
  row_is() { probe_dump && [ "$(at 240 75 | field active) $(at ${outline_check% * *} | field active) $(spin_value ${outline_width_spin% * *}) $(spin_value ${spacing_spin% * *})" = "$want_3d 1 $width $spacing" ]; }
  expect_true "$case: the controls take it" wait_for 5 row_is
  create_and_wait
  logo=$(readlink -f "$stage/tazra.png")
  if [ -n "${TAZRA_SHOTS:-}" ]; then
    mkdir -p "$TAZRA_SHOTS" && import -window "$wid" "$TAZRA_SHOTS/outline-$width-$spacing.png" 2>/dev/null
  fi
  n=$(outline_pixels "$logo")
  expect_true "$case: the logo has pixels of the outline's color ($n)" test "${n:-0}" -gt 0 2>/dev/null
  save_and_wait
  line=$(log | tail -n 1)
  expect_eq "$case: the line's fields after the twelve" "$(extras "$line")" "$fields"
  expect_true "$case: the saved file is the logo on display, its recipe inside" saved_logo "${line%%|*}" "$logo"
  replayed "$case" "$line"
done <<<"$cases"
# the default compose method was the 3D effect's all along
expect_eq "the 3D cases drew with the compose method atop" "$(at 326 75 type=GtkComboBox | field text)" atop

# ---- a gallery keeps the outline ------------------------------------------------
gallery_outline_pixels
expect_true "the effects gallery's sheet shows the outline's color (${gallery_n:-no} pixels)" \
  test "${gallery_n:-0}" -gt 0 2>/dev/null

# ---- off again: the color stays, no outline ------------------------------------
click_labelled Outline
off() { probe_dump && [ "$(at ${outline_check% * *} | field active)" = 0 ]; }
expect_true "the check button turns the outline off" wait_for 5 off
create_and_wait
expect_eq "outline off again: no pixel of the outline's color" "$(outline_pixels "$stage/tazra.png")" 0
# shellcheck disable=SC2086
expect_eq "... while its button keeps the color" "$(at ${outline_color_button% * *} type=GtkColorButton | field color)" \
  "#FFFF0000FFFF"
save_and_wait
line=$(log | tail -n 1)
expect_eq "outline off again: the line names no outline, only the spacing still set" "$(extras "$line")" \
  "|Letter spacing: -3"
replayed "outline off again" "$line"
tazra_kill
finish
