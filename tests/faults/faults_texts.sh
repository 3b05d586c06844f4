#!/bin/bash
# Texts at the edges typed into the real window's entry and created:
# empty, only blanks, one character, 200 characters, right-to-left scripts,
# combining marks, emoji, and texts that carry shell and ImageMagick syntax.
# No text crashes the program or runs a command that it spells (each such
# text would create a marker file in the working directory); a text with
# nothing to draw asks for one and keeps the last logo; every other text
# is drawn exactly as typed: the base image equals what ImageMagick's
# label: reader draws for the literal text, and the preview and the save
# log carry it unchanged.
# usage: faults_texts.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE   (under tests/lib/with-xvfb)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_faults.sh"
e2e_init "$1" "$2" "$3" "$4" faults-texts

marker_names="tazra-injected-t1 tazra-injected-t2 tazra-injected-t3 tazra-injected-t4 tazra-injected-t5 tazra-injected-t6 tazra-injected-t7"
trap 'e2e_cleanup; rm -f $(markers)' EXIT

sound_spy
tazra_start PATH="$spy_path" || { finish; exit 1; }
probe_at_rest

# pick_font FAMILY: selects FAMILY in the font list with the keyboard.
pick_font() {
  local list index
  list=$(widgets type=GtkTreeView | field id)
  index=$(($(rows "$list" | grep -n -x -F -- "$1" | head -n 1 | cut -d: -f1) - 1))
  [ "$index" -ge 0 ] || { bad "the font list offers $1"; return 1; }
  click_control 15 45 180 22
  xdotool key Home
  local k
  for ((k = 0; k < index; k++)); do xdotool key Down; done
  selected_is() { probe_dump && [ "$(widgets type=GtkTreeView | field selected)" = "$1" ]; }
  wait_for 5 selected_is "$index" || bad "the font list selects $1"
}
# DejaVu Sans draws Latin, Hebrew, Arabic, combining marks and some emoji.
pick_font "DejaVu Sans"
wait_refresh

# What ImageMagick's label: reader draws for TEXT taken literally: the
# text with the reader's escapes made literal (a backslash and a percent
# sign doubled, "&" as an entity, a leading "@" and a closing "]" behind a
# backslash), drawn with the options of the program's base image and
# written as it writes it, 16-bit RGBA.
literal_label() {
  local t=$1
  t=${t//\\/\\\\}
  t=${t//%/%%}
  t=${t//&/&amp;}
  [ "${t:0:1}" = @ ] && t="\\$t"
  case $t in *']') t="${t%]}\\]" ;; esac
  printf 'label:%s' "$t"
}
report_field() { grep -F "$1" "$out" | tail -n 1 | cut -c17-; }
reference_of() { # TEXT FILE [FONT]
  /usr/bin/convert -depth 32 -interline-spacing -25 -background none -fill "$(report_field 'Font color:')" \
    -font "${3:-$(report_field 'IM font name:')}" -size 400x250 "$(literal_label "$1")" -trim "PNG64:$2" 2>&1
}
# The font that draws "Bad Font?": FreeMonospaced, else the first
# monospaced font that ImageMagick lists.
im_fonts=$(/usr/bin/convert -list font | awk '$1 == "Font:" { print $2 }' | sort -u)
bad_font_font=$(grep -x FreeMonospaced <<<"$im_fonts" || grep Mono <<<"$im_fonts" | head -n 1)
dash_lines() { grep -c -x -- "$dashes" "$out"; }

long_text=""
while [ ${#long_text} -lt 200 ]; do long_text="${long_text}The quick brown fox jumps over the lazy dog 0123456789 "; done
long_text=${long_text:0:199}.

# A first logo, which the texts with nothing to draw must leave in place.
create_and_wait

#  case <TAB> text
texts="empty	
only blanks	   
one character	x
200 characters	$long_text
Hebrew, right to left	שלום עולם
Arabic, right to left	مرحبا بالعالم
combining marks	é e̊ Z̤͔ͧ ñ
emoji	😀 ok 🎉
command substitution and separators	\$(touch tazra-injected-t1)\`touch tazra-injected-t2\`;touch tazra-injected-t3&&touch tazra-injected-t4|touch tazra-injected-t5
quotes	Tom's \"x\"'; touch tazra-injected-t6 #'
a backslash before a quote	a\\'\$(touch tazra-injected-t7)
ImageMagick escapes	%[fx:1+1] %w %h %% \\n \\\\ &amp; &lt; <b>
a file to read	@/etc/passwd
a frame selection	frame[0]"
while IFS=$'\t' read -r case text; do
  type_text "$text" || continue
  mark=$tmp/mark-$RANDOM
  touch "$mark"
  logo_before=$(readlink -f "$stage/tazra.png")
  pixels_before=$(image_pixels)
  dashes_before=$(dash_lines)
  if [ -z "${text//[ 	]/}" ]; then
    # nothing to draw
    click_create
    asked() { probe_dump && [ "$(status_text)" = "Type a text first, then Create." ]; }
    expect_true "$case: Create asks for a text" wait_for 10 asked
    probe_at_rest
    expect_eq "$case: no report, no command" "$(dash_lines)" "$dashes_before"
    expect_true "$case: no stage file is written" test ! "$stage/tst.png" -nt "$mark"
    expect_eq "$case: the result link keeps the last logo" "$(readlink -f "$stage/tazra.png")" "$logo_before"
    expect_eq "$case: the image area shows it still" "$(image_pixels)" "$pixels_before"
    expect_true "$case: the program goes on" alive
    continue
  fi
  create_and_wait || continue
  report=$(awk -v d="$dashes" '$0 == d { n++ } n >= '"$((dashes_before + 1))" "$out")
  expect_match "$case: Create shows a logo" "$(status_text)" '^Image size: [0-9]+ x [0-9]+$'
  expect_true "$case: the base image is new" test "$stage/tst.png" -nt "$mark"
  # ImageMagick may lack the letters in the font the program chose: then
  # the program takes its font-error path and draws "Bad Font?"
  drawn=$text
  if [ -n "$(reference_of "$text" "$tmp/reference.png")" ]; then
    echo "     ($case: ImageMagick cannot draw this text in $(report_field 'IM font name:'))"
    drawn="Bad Font?"
    expect_eq "$case: the font error is reported" "$(grep -c '^FONTERROR' <<<"$report")" 1
    reference_of "$drawn" "$tmp/reference.png" "$bad_font_font" >/dev/null
  else
    expect_eq "$case: no font error" "$(grep -c '^FONTERROR' <<<"$report")" 0
  fi
  expect_eq "$case: the base image is \"$drawn\" drawn literally" \
    "$(pixels_differ "$tmp/reference.png" "$stage/tst.png")/$(identify -format '%wx%h' "$stage/tst.png")" \
    "0/$(identify -format '%wx%h' "$tmp/reference.png")"
  expect_eq "$case: the image area shows the new logo" "$(image_pixels)" \
    "$(identify -format '%w,%h' "$stage/tazra.png")"
  expect_eq "$case: the preview shows the text" "$(preview_text)" "$text"
  save_and_wait
  expect_eq "$case: the log line carries the text" \
    "$(tail -n 1 "$home/tazra/log/tazra.log" | awk -F'\\|Text: ' '{ print $2 }' | awk -F'\\|Font: ' '{ print $1 }')" "$drawn"
  expect_true "$case: the program goes on" alive
  markers_none "$case" $(markers)
done <<<"$texts"
expect_eq "nothing on standard error" "$(grep -v -i -e mpg123 "$err")" ""

tazra_kill
finish
