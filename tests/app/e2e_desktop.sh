#!/bin/bash
# The habits of a desktop program in the real window, end to end: Return in
# the text box creates, Ctrl+S saves and the status names the saved file
# (its tooltip the whole path), Ctrl+C copies the logo to the clipboard as
# image/png with every pixel and its transparency (and copies the text when
# the text box has a selection), F1 shows the help with the keys below its
# text, Escape closes it, a right click on the image area opens the menu,
# Ctrl+Q exits as Exit does; Save and Copy before any Create file nothing
# and ask for a logo.
# usage: e2e_desktop.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE   (under tests/lib/with-xvfb)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_controls.sh"
e2e_init "$1" "$2" "$3" "$4" desktop

if ! command -v xclip >/dev/null; then
  bad "xclip is installed (scripts/install-deps test)"
  finish
fi
sound_spy
chimes() { grep -c chime "$sounds"; }
# clip TYPE: what the clipboard holds as TYPE (TARGETS: the types offered)
clip() { timeout 10 xclip -selection clipboard -t "$1" -o 2>/dev/null; }
offers_png() { clip TARGETS | grep -qx image/png; }
status_tip() { at $status_at type=GtkLabel | field tooltip; }
# the status label's own tooltip
own_tip=$'Some fonts may be duplicated in multiple\ndirectories and so are listed here only once.'
# press KEYS...: keys to the main window, then a fresh look at it at rest
press() {
  xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool key --clearmodifiers "$@"
  probe_at_rest
}
tazra_start PATH="$spy_path" || { finish; exit 1; }
probe_at_rest

# ---- Save and Copy need a logo ---------------------------------------------
# Before the first Create the image area shows the start picture: the Save
# button, Ctrl+S and Ctrl+C file nothing, log nothing, play nothing.
for how in button ctrl+s; do
  if [ "$how" = button ]; then click_save; probe_at_rest; else press ctrl+s; fi
  expect_eq "Save ($how) before Create: the status asks for a logo" "$(status_text)" "Create a logo first, then Save."
done
expect_eq "Save before Create: nothing in ~/tazra but the log directory" "$(find "$home/tazra" | sort)" \
  "$home/tazra
$home/tazra/log"
expect_eq "Save before Create: no console line" "$(console_count "Saving file ")" 0
press ctrl+c
expect_eq "Copy before Create: the status asks for a logo" "$(status_text)" "Create a logo first, then Copy."
expect_true "Copy before Create: the clipboard offers no picture" sh -c '! timeout 5 xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png'

# ---- Return in the text box creates -----------------------------------------
set_entry "Key"
before=$(grep -c -x -- "$dashes" "$out")
press Return
expect_true "Return in the text box: Create finishes its report" \
  wait_for 30 sh -c '[ "$(grep -c -x -- "$1" "$2")" -ge "$3" ]' sh "$dashes" "$out" $((before + 2))
probe_at_rest
size=$(identify -format '%w x %h' "$stage/tazra.png" 2>/dev/null)
expect_eq "Return in the text box: the logo of \"Key\" is shown with its size" "$(status_text)" "Image size: $size"

# ---- Ctrl+S saves, and the status names the file ------------------------------
press ctrl+s
name=$(grep -F "Saving file " "$out" | tail -n 1)
name=${name##* to }
expect_match "Ctrl+S: the logo is saved under a time-stamped name" "${name##*/}" '^tazra_[0-9]{6}-[0-9]{6}(-[0-9]+)?\.png$'
expect_true "Ctrl+S: the saved file is the logo on display" saved_logo "$name" "$(readlink -f "$stage/tazra.png")"
expect_eq "Ctrl+S: the status names the saved file" "$(status_text)" "Image size: $size (saved as ${name##*/})"
expect_eq "Ctrl+S: the status's tooltip gives its whole path" "$(status_tip)" "$name"
[ -n "$real_mpg123" ] && expect_true "Ctrl+S: the chime plays" wait_for 10 sh -c '[ "$(grep -c chime "$1")" -eq 1 ]' sh "$sounds"
expect_eq "Ctrl+S: one log line" "$(wc -l <"$home/tazra/log/tazra.log")" 1
expect_match "... of the logo of the entry's text" "$(cat "$home/tazra/log/tazra.log")" \
  "^$name\\|Requested size: 400x250 \\(Image size: $size\\)\\|Text: Key\\|"
# a second Save of the same logo: the name that holds it, the size once
click_save
probe_at_rest
second=$(grep -F "Saving file " "$out" | tail -n 1)
second=${second##* to }
expect_eq "Save again: the status names the file once more, the size once" "$(status_text)" \
  "Image size: $size (saved as ${second##*/})"
expect_eq "Save again: the tooltip follows" "$(status_tip)" "$second"

# ---- Ctrl+C copies the logo -------------------------------------------------------
click_entry # the focus in the text box, nothing selected
press ctrl+c
expect_eq "Ctrl+C: the status says the logo was copied" "$(status_text)" "Image size: $size (copied)"
expect_eq "Ctrl+C: the status no longer names the saved file in its tooltip, which is its own again" "$(status_tip)" "$own_tip"
expect_true "Ctrl+C: the clipboard offers image/png (xclip -t TARGETS)" offers_png
clip image/png >"$tmp/clip.png"
cp "$(readlink -f "$stage/tazra.png")" "$tmp/copied-logo.png"
expect_eq "Ctrl+C: the clipboard holds a PNG of the logo's size" "$(identify -format '%m %w x %h' "$tmp/clip.png" 2>&1)" "PNG $size"
expect_eq "Ctrl+C: it has the logo's transparency" "$(identify -format '%[opaque]' "$tmp/clip.png" | tr A-Z a-z)" false
expect_true "Ctrl+C: its pixels and alpha are the logo's on display (AE 0)" same_picture "$tmp/clip.png" "$stage/tazra.png"

# The clipboard keeps what was copied: another Create does not change it.
set_entry "Other"
create_and_wait
expect_true "after another Create the stage file shows the new logo" sh -c '! cmp -s "$1" "$2"' sh \
  "$(readlink -f "$stage/tazra.png")" "$tmp/copied-logo.png"
clip image/png >"$tmp/clip-after.png"
expect_true "after another Create the clipboard still holds the logo that was copied" \
  same_picture "$tmp/clip-after.png" "$tmp/copied-logo.png"

# With text selected in the text box, Ctrl+C copies the text, as anywhere.
click_entry
xdotool key --clearmodifiers ctrl+a
press ctrl+c
expect_eq "Ctrl+C on a selection: the clipboard holds the text" "$(clip UTF8_STRING)" "Other"
expect_true "... and offers no picture" sh -c '! timeout 5 xclip -selection clipboard -t TARGETS -o | grep -qx image/png'

# ---- the menu of the image area --------------------------------------------------
# menu_items: the labels of the mapped pop-up menu, in order
menu_items() {
  local menu
  menu=$(widgets type=GtkMenu mapped=1 | tail -n 1 | field id)
  [ -n "$menu" ] || return 0
  awk -F'\t' -v m="parent=$menu" '$3 == m && $4 == "type=GtkMenuItem" { print $2 }' "$dump" | sed 's/^id=//' |
    while read -r item; do widgets "parent=$item" | field text; done | paste -sd'|'
}
click_image_area() { xdotool mousemove --window "$wid" "$(sc ${image_middle% *})" "$(sc ${image_middle#* })" click "$1"; }
click_image_area 3
expect_true "a right click on the image area opens a menu" wait_popup 1
expect_eq "... with its six items" "$(menu_items)" "Effects…|Compose methods…|Lights…|Copy|Save|Open…"
xdotool key Escape
expect_true "Escape closes the menu" wait_popup 0
xdotool mousemove --window "$wid" "$(sc 100)" "$(sc 240)" click 3
probe_at_rest
expect_eq "a right click on the preview opens none" "$(popup_count)" 0
chimes_before=$(chimes)
click_image_area 3
wait_popup 1
menu_choose Copy
wait_popup 0
probe_at_rest
expect_eq "the menu's Copy: the status says so" "$(status_text)" "Image size: $(identify -format '%w x %h' "$stage/tazra.png") (copied)"
clip image/png >"$tmp/clip-menu.png"
expect_true "the menu's Copy: the clipboard holds the new logo" same_picture "$tmp/clip-menu.png" "$stage/tazra.png"
click_image_area 3
wait_popup 1
saves=$(console_count "Saving file ")
menu_choose Save
wait_popup 0
probe_at_rest
expect_eq "the menu's Save saves" "$(console_count "Saving file ")" $((saves + 1))
expect_match "... and the status names the file" "$(status_text)" '\(saved as tazra_[0-9-]+\.png\)$'
expect_match "... and its tooltip the path" "$(status_tip)" "^$home/tazra/tazra_[0-9-]+\\.png$"
set_entry "Third"
create_and_wait
tip_gone() { probe_dump && [ "$(status_tip)" = "$own_tip" ]; }
expect_true "after a Create the status's tooltip names no saved file, and is its own again" wait_for 5 tip_gone

# ---- F1: the help, with the keys below its text; Escape closes it ----------------
press F1
help_shown() { probe_dump && [ "$(widgets type=GtkMessageDialog | field visible)" = 1 ]; }
expect_true "F1 shows the help" wait_for 10 help_shown
dialog=$(widgets type=GtkMessageDialog)
keys=$(widgets "window=$(field id <<<"$dialog")" type=GtkLabel | field text | grep -A20 '^Keys:')
for key in "Return in the text box: Create" "Ctrl+S: Save" "Ctrl+C: Copy the logo" "F1: Help" "Escape: close" "Ctrl+Q: Exit"; do
  expect_match "the help lists \"$key\" below its text" "$keys" "$(sed 's/[+.]/\\&/g' <<<"$key")"
done
expect_eq "the help's own text stays as it was" "$(field message <<<"$dialog" | tail -n 1)" "Current Tazra version: v. 0.1d"
xdotool windowfocus --sync "$(field xid <<<"$dialog")"
xdotool key Escape
help_hidden() { probe_dump && [ "$(widgets type=GtkMessageDialog | field visible)" = 0 ]; }
expect_true "Escape closes the help" wait_for 10 help_hidden

# ---- Ctrl+Q exits as Exit does ----------------------------------------------------
said=$(stat -c %s "$out")
xdotool windowfocus --sync "$wid" key --clearmodifiers ctrl+q
tazra_wait_exit 10
expect_eq "Ctrl+Q ends the program with status 0" "$status" 0
expect_eq "Ctrl+Q prints Exit's lines" "$(tail -c +$((said + 1)) "$out" | od -c)" \
  "$(printf '\nNormal exit. What a surprise! :)\n\n' | od -c)"

finish
