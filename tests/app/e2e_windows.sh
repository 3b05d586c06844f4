#!/bin/bash
# The window and what it leaves, end to end: a save-log line replayed by
# tazra-render gives the saved logo's very pixels although every control
# changed between Create and Save; two windows of one user (one HOME, one
# runtime directory) creating and saving in turn never mix their logos or
# their log lines, not even two Saves in the same second; a window
# destroyed by another X client ends its program at once with status 0.
# The first Create with the controls as they start is tazra-render's
# default logo.
# usage: e2e_windows.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE TAZRA_RENDER   (under tests/lib/with-xvfb)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_controls.sh"
e2e_init "$1" "$2" "$3" "$4" windows
render=$5

# keep_run NAME / use_run NAME: the harness's view of one running window
# (its process, window, console, probe and stage), kept and taken back.
run_vars="pid wid out err probe probe_no dump stage home xdg"
keep_run() { local v; for v in $run_vars; do eval "${1}_$v=\${$v}"; done; }
use_run() {
  local v
  for v in $run_vars; do eval "$v=\${${1}_$v}"; done
  xdotool windowraise "$wid"
  xdotool windowfocus --sync "$wid" 2>/dev/null
  probe_at_rest
}

# ---- the first Create is tazra-render's default logo ---------------------------
# The window starts on the default family, DejaVu Sans, where the font list
# has it: Create with every control as it starts, and tazra-render with no
# option but the text, make the same pixels.
tazra_start || { finish; exit 1; }
probe_at_rest
view=$(widgets type=GtkTreeView | head -n 1)
if rows "$(field id <<<"$view")" | grep -qx 'DejaVu Sans'; then
  expect_eq "the font list starts on DejaVu Sans" \
    "$(rows "$(field id <<<"$view")" | sed -n "$(($(field selected <<<"$view") + 1))p")" "DejaVu Sans"
  create_and_wait
  (cd "$tmp" && "$render" -o "$tmp/default.png" Tazra >"$tmp/default.out" 2>&1)
  expect_eq "tazra-render's default logo is made" "$?" 0
  expect_eq "... and the window's first Create has its very pixels (AE)" \
    "$(pixels_differ "$(readlink -f "$stage/tazra.png")" "$tmp/default.png")" 0
  expect_eq "... at its size" "$(identify -format '%w x %h' "$stage/tazra.png")" \
    "$(identify -format '%w x %h' "$tmp/default.png")"
else
  echo "skip the default logo: DejaVu Sans is not installed"
fi
tazra_kill

# ---- the log describes the saved logo ----------------------------------------
tazra_start || { finish; exit 1; }
probe_at_rest
# button_colors: the three color buttons' colors (#RRRRGGGGBBBB each)
button_colors() { echo "$(at $colors_x 50 type=GtkColorButton | field color) $(at $colors_x 75 type=GtkColorButton | field color) $(at $colors_x 101 type=GtkColorButton | field color)"; }
# the Create's colors, picked through the buttons' own dialogs
color_pick $colors_x 50 40 22 '#C03A2B'
color_pick $colors_x 75 40 22 '#1E8449'
color_pick $colors_x 101 40 22 '#5B2C6F'
probe_at_rest
expect_eq "the color dialogs set the three buttons" "$(button_colors)" "#C0C03A3A2B2B #1E1E84844949 #5B5B2C2C6F6F"
create_and_wait
logo=$(readlink -f "$stage/tazra.png")
expect_eq "the Create's report names the picked colors" \
  "$(grep -E '^(Font color|3Dcolor|Shadow color):' "$out" | tr -s ' ' | paste -sd' ')" \
  "Font color: #C03A2B 3Dcolor: #1E8449 Shadow color: #5B2C6F"
# every control changes before Save
color_pick $colors_x 50 40 22 '#F1C40F'
color_pick $colors_x 75 40 22 '#2E86C1'
color_pick $colors_x 101 40 22 '#17202A'
entry_type $entry_box "Changed"
spin_type 285 50 45 23 300 Tab
spin_type 383 50 45 23 100 Tab
click_check_3d
click_check_shadow
click_check_extra
combo_pick 326 75 104 22 soft-light
combo_pick 372 101 55 22 ↗
combo_pick $extra_combo Polar
# another family of the font list, by name
other="DejaVu Serif"
[ "$(selected_family)" = "$other" ] && other="DejaVu Sans"
pick_family "$other"
wait_refresh
expect_eq "the controls changed: entry, size, checks, combos" \
  "$(entry_text) $(at 285 50 type=GtkSpinButton | field text)x$(at 383 50 type=GtkSpinButton | field text) $(at 240 75 | field active)$(at 240 101 | field active)$(at 240 126 | field active) $(at 326 75 type=GtkComboBox | field text) $(at 372 101 type=GtkComboBox | field text) $(at 372 126 type=GtkComboBox | field text)" \
  "Changed 300x100 001 soft-light ↗ Polar"
expect_eq "the colors changed too" "$(button_colors)" "#F1F1C4C40F0F #2E2E8686C1C1 #171720202A2A"
save_and_wait
line=$(tail -n 1 "$home/tazra/log/tazra.log")
saved=${line%%|*}
expect_true "the saved file is the logo on display" saved_logo "$saved" "$logo"
expect_match "the log line holds what made that logo" "$line" \
  '\|Requested size: 400x250 \(Image size: [0-9]+ x [0-9]+\)\|Text: Tazra\|Font: [^|]+\|Color base: #C03A2B\|3d flag: 1\|Color 3d: #1E8449\|Light: ←\|Shadow flag: 1\|Color shadow: #5B2C6F\|Shadow effect: atop\|Extra flag: 0\|'
(cd "$tmp" && "$render" --from-log "$line" -o "$tmp/replay.png" >"$tmp/replay.out" 2>&1)
expect_eq "tazra-render --from-log on the line ends with status 0" "$?" 0
expect_eq "... and gives the saved file's pixels (AE)" "$(pixels_differ "$saved" "$tmp/replay.png")" 0
# the same line with the colors on the buttons at Save: another logo, so the
# colors of the line are what made the saved one
moved=$(sed -e 's/|Color base: #C03A2B|/|Color base: #F1C40F|/' -e 's/|Color 3d: #1E8449|/|Color 3d: #2E86C1|/' \
  -e 's/|Color shadow: #5B2C6F|/|Color shadow: #17202A|/' <<<"$line")
(cd "$tmp" && "$render" --from-log "$moved" -o "$tmp/moved.png" >"$tmp/moved.out" 2>&1)
expect_true "... which the colors at Save would not give" test "$(pixels_differ "$saved" "$tmp/moved.png")" -gt 0
tazra_kill

# ---- two windows of one user ----------------------------------------------------
shared_home=$tmp/shared-home
shared_xdg=$tmp/shared-xdg
mkdir -p "$shared_home"
mkdir -m 700 "$shared_xdg"
for name in A B; do
  tazra_start HOME="$shared_home" XDG_RUNTIME_DIR="$shared_xdg" || { finish; exit 1; }
  home=$shared_home xdg=$shared_xdg stage=$shared_xdg/tazra/window-$pid
  [ "$name" = A ] && xdotool windowmove "$wid" 0 0 || xdotool windowmove "$wid" 620 300
  probe_at_rest
  keep_run "$name"
done
expect_true "each window has a stage directory of its own" test -d "$A_stage" -a -d "$B_stage" -a "$A_stage" != "$B_stage"
log=$shared_home/tazra/log/tazra.log
# create_as TEXT: a Create of TEXT in the window in use; the logo it shows
# is kept as $tmp/made-TEXT.png
create_as() {
  set_entry "$1"
  create_and_wait
  cp "$(readlink -f "$stage/tazra.png")" "$tmp/made-$1.png"
}
use_run A; create_as AAAA; keep_run A
use_run B; create_as BBBB; keep_run B
use_run A; save_and_wait; keep_run A
use_run B; save_and_wait; keep_run B
# new logos, then two Saves in the same second, one from each window
use_run A; create_as CCCC; keep_run A
use_run B; create_as DDDD; keep_run B
use_run A; click_save; use_run B; click_save
for name in A B; do
  use_run "$name"
  wait_console 2 "Saving file " || bad "window $name: the second Save prints its console line"
  keep_run "$name"
done
expect_eq "four Saves, four log lines" "$(wc -l <"$log")" 4
expect_eq "four Saves, four files" "$(find "$shared_home/tazra" -maxdepth 1 -name 'tazra_*.png' | wc -l)" 4
while IFS= read -r logged; do
  file=${logged%%|*}
  text=$(sed 's/.*|Text: \(.*\)|Font: .*/\1/' <<<"$logged")
  case $text in AAAA | CCCC) owner=A ;; BBBB | DDDD) owner=B ;; *) owner=none ;; esac
  expect_true "the line of ${file##*/} names a file of its own window ($text)" test "$owner" != none
  [ "$owner" = none ] && continue
  expect_true "${file##*/} is the logo of $text that window $owner made" saved_logo "$file" "$tmp/made-$text.png"
done <"$log"
expect_eq "every line names another file" "$(cut -d'|' -f1 "$log" | sort -u | wc -l)" 4
for name in A B; do use_run "$name"; tazra_kill; done

# ---- destroyed by another X client --------------------------------------------------
tazra_start || { finish; exit 1; }
probe_at_rest
xdotool windowclose "$wid"
tazra_wait_exit 1
expect_eq "xdotool windowclose ends the program within a second, status 0" "$status" 0
expect_eq "... with no toolkit complaint" "$(grep -c CRITICAL "$err")" 0
expect_true "... and removes its stage directory" test ! -e "$stage"

finish
