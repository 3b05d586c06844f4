#!/bin/bash
# The main window of the real program, end to end: what it shows after
# start-up (the layout at the scale of the screen, the font list, the
# controls' first states, the start image), the preview that follows the
# entry and the font list, the help dialog, and the two ways out: closing
# the window and "Exit".
# usage: e2e_window.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE [layout]
#   (under tests/lib/with-xvfb; "layout" checks only the start-up state)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_controls.sh"
choices_def=$1/pipeline/choices.def
. "$1/tests/lib/choices.sh"
mode=${5:-full}
e2e_init "$1" "$2" "$3" "$4" "window-$mode"

tazra_start || { finish; exit 1; }
probe_at_rest

# ---- the window ---------------------------------------------------------------
expect_eq "the window's title" "$(xdotool getwindowname "$wid")" Tazra
expect_true "the probe reads the toolkit's Xft resolution" test -n "$xft_dpi" -a "${xft_dpi:-0}" -gt 0
geometry=$(xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
expect_eq "the window is 560 x 498 scaled by $font_points pt / 10 and $((xft_dpi / 1024)) dpi / 78" \
  "$geometry" "$(sc 560)x$(sc 498)"
icon=$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null | head -n 2 | grep -o 'Icon ([0-9]* x [0-9]*)')
expect_eq "the window's icon is data/logo.png" "$icon" \
  "Icon ($(identify -format '%w x %h' "$src/data/logo.png"))"
expect_eq "a normal start prints nothing" "$(cat "$out")" ""

# ---- the layout: every placed control at its place and size, in its order --
#  type            x    y    w    h    identifying field (or -)
layout="GtkLabel        15   5  530   30  text=Tazra
GtkScrolledWindow 15  45  200  137  -
GtkEntry        15  196  530   25  text=Tazra
GtkFrame       225   45  320  137  -
GtkLabel       240   50   40   25  text=Width:_
GtkSpinButton  285   50   45   23  value=400
GtkLabel       338   50   40   25  text=Height:_
GtkSpinButton  383   50   45   23  value=250
GtkColorButton 495   50   40   22  title=Font_color
GtkColorButton 495   75   40   22  title=3D_color
GtkColorButton 495  101   40   22  title=Shadow_color
GtkCheckButton 240   75   40   25  active=1
GtkLabel       283   75   40   25  text=Effect:_
GtkComboBox    326   75  104   22  text=atop
GtkCheckButton 240  101   65   25  active=1
GtkLabel       320  101   40   25  text=Light:_
GtkComboBox    372  101   55   22  text=←
GtkCheckButton 240  126   65   25  active=0
GtkLabel       320  126   40   25  text=Effect:_
GtkComboBox    372  126  163   22  text=Shade_Left
GtkCheckButton 240  151   65   25  active=0
GtkLabel       307  151   50   25  text=Width:
GtkSpinButton  360  151   36   23  value=2
GtkColorButton 402  151   40   22  title=Outline_color
GtkLabel       448  151   48   25  text=Spacing:
GtkSpinButton  499  151   36   23  value=0
GtkLabel        15  236  530   75  text=Tazra
GtkEventBox     15  310  530  150  -
GtkLabel        15  470  200   23  -
GtkHSeparator   13  233  533    0  -
GtkHSeparator   13  463  533    0  -
GtkButton      485  470   65   22  label=Exit
GtkButton      410  470   65   22  label=Save
GtkButton      335  470   65   22  label=Create
GtkButton      260  470   65   22  label=Help"
fixed=$(widgets type=GtkFixed | head -n 1 | field id)
placed=$(widgets "parent=$fixed")
expected_order=""
while read -r type x y w h ident; do
  cond=(type="$type")
  [ "$ident" != - ] && cond+=("${ident//_/ }")
  found=$(at "$x" "$y" "${cond[@]}")
  # a separator has no height of its own: GTK 2 keeps a request of 0 as 1
  want_h=$(sc "$h")
  [ "$want_h" = 0 ] && want_h=1
  req=$(printf '%s\n' "$found" | field req)
  # a text that needs more room widens its control into free space
  req_w=${req%,*}
  case $type in GtkLabel | GtkButton | GtkCheckButton | GtkComboBox)
    [ -n "$req_w" ] && [ "$req_w" -ge "$(sc "$w")" ] && req_w=$(sc "$w") ;;
  esac
  expect_eq "$type at $x,$y (${ident//_/ }) is placed once, requesting ${w} (or more for its text) x $h scaled" \
    "$(printf '%s\n' "$found" | grep -c . | tr -d ' ') $req_w,${req#*,}" \
    "1 $(sc "$w"),$want_h"
  expected_order="$expected_order$type $(sc "$x"),$(sc "$y")
"
done <<<"$layout"
expect_eq "the controls are placed in their order" \
  "$(printf '%s\n' "$placed" | awk -F'\t' '{ for (i = 1; i <= NF; i++) { if ($i ~ /^type=/) t = substr($i, 6); if ($i ~ /^pos=/) p = substr($i, 5) } print t " " p }')" \
  "${expected_order%$'\n'}"

# ---- the first states -------------------------------------------------------
title=$(at 15 5 type=GtkLabel)
expect_eq "the title's markup" "$(field markup <<<"$title")" \
  '<span weight="heavy" size="32000">T</span><span weight="heavy" size="32000" color="#3272C0">azra</span>'
expect_eq "the title's font and centring" "$(field font <<<"$title") $(field align <<<"$title" | cut -d, -f1)" \
  "DejaVu Sans 22 0.50"

# The font list: the family names that fontconfig lists (first name of each,
# sorted, unique; a font without a family name adds no row), then the
# generic part; DejaVu Sans selected (the default family), else row 2.
families=$(env HOME="$home" fc-list : family | cut -d',' -f1 | sort | uniq | sed 's/\\-/-/g' | grep -v '^$')
expected_rows=$(printf '%s\n> Generic Font Names <\nMonospace\nSans\nSerif\n' "$families" | head -n 4001)
view=$(widgets type=GtkTreeView | head -n 1)
list_rows=$(rows "$(field id <<<"$view")")
expect_eq "the font list holds the family names and the generic part" "$list_rows" "$expected_rows"
expect_eq "no row of the font list is a file path" "$(grep -c '^/' <<<"$list_rows")" 0
dejavu_row=$(grep -n -x -F 'DejaVu Sans' <<<"$list_rows" | head -n 1 | cut -d: -f1)
start_row=$((${dejavu_row:-3} - 1))
expect_eq "the font list starts on DejaVu Sans where it lists it (row ${dejavu_row:-none}), else on row 2" \
  "$(field selected <<<"$view")" "$start_row"
# N counts the items of the list text split at newlines (the empty one after
# the last newline included) less the header and that empty item.
n=$(($(printf '%s\n> Generic Font Names <\nMonospace\nSans\nSerif\n' "$families" | wc -l) + 1 - 2))
status=$(at $status_at type=GtkLabel)
expect_eq "the status label counts the fonts" "$(field text <<<"$status")" "$n unique fonts available"
expect_eq "... in red and #3272C0" "$(field markup <<<"$status")" \
  "<span color=\"red\">$n</span><span color=\"#3272C0\"> unique fonts available</span>"
expect_eq "... in DejaVu Sans 10, centred" "$(field font <<<"$status") $(field align <<<"$status" | cut -d, -f1)" \
  "DejaVu Sans 10 0.50"
expect_eq "... with its tooltip" "$(field tooltip <<<"$status")" \
  "Some fonts may be duplicated in multiple
directories and so are listed here only once."

#  spin (x y)  range
while read -r x y range; do
  expect_eq "the spin at $x,$y runs from ${range/,/ to }" "$(at "$x" "$y" type=GtkSpinButton | field range)" "$range"
done <<<"285 50 48,800
383 50 48,800
360 151 1,20
499 151 -5,50"
expect_eq "the check buttons: 3D and Shadow on, Extra and Outline off" \
  "$(for y in 75 101 126 151; do widgets "parent=$(at 240 "$y" | field id)" type=GtkLabel | field text; at 240 "$y" | field active; done | paste -sd' ')" \
  "3D 1 Shadow 1 Extra 0 Outline 0"
# shellcheck disable=SC2086
expect_eq "the outline's color button starts on the outline's default color, white" \
  "$(at ${outline_color_button% * *} type=GtkColorButton | field color)" "#FFFFFFFFFFFF"
# the lists' rows (choices.def), in their order
effect_names=$(choices APP_EFFECT | paste -sd'|')
effect_count=$(choices APP_EFFECT | wc -l)
expect_eq "the compose methods" "$(at 326 75 type=GtkComboBox | field items)" "$(choices APP_COMPOSE | paste -sd'|')"
expect_eq "the light arrows, ← active" "$(at 372 101 type=GtkComboBox | field items) $(at 372 101 type=GtkComboBox | field active)" \
  "↑|↗|→|↘|↓|↙|←|↖ 6"
expect_eq "the extra effects, the first active" "$(at 372 126 type=GtkComboBox | field items) $(at 372 126 type=GtkComboBox | field active)" \
  "$effect_names 0"
expect_eq "the light label's tooltip" "$(at 320 101 type=GtkLabel | field tooltip)" "Lighting direction"
expect_eq "the size labels' alignment" "$(at 240 50 type=GtkLabel | field align) $(at 338 50 type=GtkLabel | field align)" \
  "1.00,0.50 0.50,0.50"
start_family=$(sed -n "$((start_row + 1))p" <<<"$list_rows")
expect_eq "the preview shows the entry's text in the selected family at 56" \
  "$(preview_text) / $(preview_font) / $(at $preview_at type=GtkLabel | field align)" "Tazra / $start_family 56 / 0.00,0.50"

# The start image in the image area, and on the screen.
expect_eq "the image area holds one image widget" "$(image_boxes | grep -c .)" 1
image_file=$(widgets "parent=$(image_boxes | field id)" type=GtkImage | field file)
expect_eq "it shows the result link, which names the start image" "$(readlink -f "$image_file")" \
  "$(readlink -f "$src/data/tazra.png")"
expect_eq "... at the start image's size" "$(image_pixels)" "$(identify -format '%w,%h' "$src/data/tazra.png")"
shot_area $image_box "$tmp/start-image.png"
expect_true "the image area is not blank on the screen" test "$(colors "$tmp/start-image.png")" -gt 16

dialog=$(widgets type=GtkMessageDialog)
expect_eq "the help dialog is made hidden, titled Message" \
  "$(field visible <<<"$dialog") $(field title <<<"$dialog")" "0 Message"
dialog_req=$(field req <<<"$dialog")
expect_true "... at least 370 x 345 scaled, more where its text needs it ($dialog_req)" \
  test "${dialog_req%,*}" -ge "$(sc 370)" -a "${dialog_req#*,}" -ge "$(sc 345)"

if [ "$mode" = layout ]; then
  tazra_kill
  finish
  exit
fi

# ---- the preview follows the entry by itself ------------------------------
# Each case types into the entry and, doing nothing else, waits until the
# preview shows the text, in the label and on the screen: the window's
# periodic refresh takes it from the entry, with no "Create" (the status
# line and the image area stay as they were). The refresh's period is
# checked where the window is built (tests/app/test_window.cpp); how fast
# the window follows is no matter for a test on a loaded machine.
click_entry
status_before=$(status_text)
# (the image area below its first rows, which the preview label reaches into)
shot_area ${image_at% *} $((${image_at#* } + 2)) $area_w $((area_h - 2)) "$tmp/image-before.png"
for text in "Logo" "Hello, world" "<b>Tom's</b> & \"Co\" \\n %w"; do
  shot_area $preview_box "$tmp/preview-before.png"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 0 "$text"
  entry_holds() { probe_dump && [ "$(entry_text)" = "$text" ]; }
  expect_true "typing \"$text\": the entry holds it" wait_for 5 entry_holds
  preview_shows() { probe_dump && [ "$(preview_text)" = "$text" ]; }
  expect_true "typing \"$text\": the preview shows it" wait_for 10 preview_shows
  shot_area $preview_box "$tmp/preview-after.png"
  expect_true "typing \"$text\": the preview looks different on the screen" \
    test "$(pixels_differ "$tmp/preview-before.png" "$tmp/preview-after.png")" -gt 100
done
expect_eq "the preview followed without a Create: the status line as it was" "$(status_text)" "$status_before"
shot_area ${image_at% *} $((${image_at#* } + 2)) $area_w $((area_h - 2)) "$tmp/image-after.png"
expect_eq "... and the image area as it was" "$(pixels_differ "$tmp/image-before.png" "$tmp/image-after.png")" 0

# Another family, picked by name: the preview takes it at size 56.
other="DejaVu Serif"
[ "$(selected_family)" = "$other" ] && other="DejaVu Sans"
pick_family "$other"
preview_in() { probe_dump && [ "$(preview_font)" = "$other 56" ]; }
wait_for 10 preview_in
expect_eq "choosing another family changes the preview's font" "$(preview_font)" "$other 56"

# ---- help: shown, hidden by closing, shown again -------------------------------
help_lines="
Tazra is intended to facilitate the creation
of graphic logos on the basis of truetype
fonts and glyphs. It can generate logos for web-
sites or icons. The maximum image that Tazra
creates is 800x800, but a reasonable value is
set as as default. The three effects available are
3D, shadows and extras ($effect_count at the moment).

Logos are stored in the user's home folder,
under a tazra directory (~/tazra) in png format.

Dependencies: ImageMagick (=> v. 6.6.9-5)
Optional: mpg123 (for sound, => 1.13.1)
"
# The first round closes it with its Close button, the second as the window
# manager closes it.
for round in 1 2; do
  click_help
  dlg=$(timeout 10 xdotool search --sync --onlyvisible --name '^Message$' 2>/dev/null | head -n 1)
  expect_true "Help ($round): the help dialog appears" test -n "$dlg"
  shown() { probe_dump && [ "$(widgets type=GtkMessageDialog | field mapped)" = 1 ]; }
  wait_for 10 shown
  dialog_id=$(widgets type=GtkMessageDialog | field id)
  close_button=$(widgets "window=$dialog_id" type=GtkButton label=gtk-close mapped=1)
  expect_eq "Help ($round): the dialog has one button, Close" \
    "$(widgets "window=$dialog_id" type=GtkButton | grep -c .) $(grep -c . <<<"$close_button")" "1 1"
  expect_eq "Help ($round): ... which shows \"Close\"" \
    "$(widgets "window=$dialog_id" type=GtkLabel mapped=1 | field text | grep -x Close)" Close
  expect_eq "Help ($round): the keyboard focus is on it, not in the text" "$(field focus <<<"$close_button")" 1
  expect_eq "Help ($round): no text of the dialog can be selected (no text caret)" \
    "$(widgets "window=$dialog_id" type=GtkLabel | field selectable | sort -u)" 0
  message=$(widgets type=GtkMessageDialog | field message)
  expect_eq "Help ($round): the dialog begins with an empty line and the help text" \
    "$(head -n 15 <<<"$message")" "${help_lines%$'\n'}"
  expect_eq "Help ($round): then the credits, an empty line and the version" \
    "$(tail -n +16 <<<"$message" | awk 'NR <= 6 { print (length($0) > 0 ? "credits" : "EMPTY") } NR > 6')" \
    "credits
credits
credits
credits
credits
credits

Current Tazra version: v. 0.1d"
  [ -n "$dlg" ] || break
  if [ "$round" = 1 ]; then
    # shellcheck disable=SC2046
    xdotool mousemove --window "$dlg" $(in_dialog "$dialog_id" type=GtkButton label=gtk-close) click 1
  else
    "$x_close" "$dlg"
  fi
  hidden() { probe_dump && [ "$(widgets type=GtkMessageDialog | field visible)" = 0 ]; }
  expect_true "Help ($round): $([ "$round" = 1 ] && echo "its Close button" || echo "closing the dialog") hides it" wait_for 10 hidden
  expect_true "Help ($round): the program goes on" alive
done

# ---- closing the window ends the program with status 0 ----------------------
"$x_close" "$wid"
tazra_wait_exit 10
expect_eq "closing the window ends the program with status 0" "$status" 0
expect_eq "... without the Exit message" "$(grep -c 'Normal exit' "$out")" 0

# ---- Exit prints its three lines and ends with status 0 ---------------------
tazra_start || { finish; exit 1; }
probe_at_rest
click_exit
tazra_wait_exit 10
expect_eq "Exit ends the program with status 0" "$status" 0
expect_eq "Exit prints an empty line, its message and an empty line" "$(od -c <"$out")" \
  "$(printf '\nNormal exit. What a surprise! :)\n\n' | od -c)"

finish
