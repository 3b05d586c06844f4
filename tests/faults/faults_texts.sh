#!/bin/bash
# Texts at the edges typed into the real window's entry and created, at a
# width of 800: empty, only blanks, one character, 200 characters (too long
# for the size), right-to-left scripts, combining marks, emoji, and texts
# that carry shell and ImageMagick syntax. No text crashes the program or
# runs a command that it spells (each such text would create a marker file
# in the working directory); a text with nothing to draw asks for one and
# keeps the last logo; a text too long for the size says so, draws nothing
# (no "Bad Font?") and keeps the last logo; a text with characters that no
# installed font has is refused, naming them, and keeps the last logo (on
# a machine whose fonts lack some combining marks or emoji); every other
# text is drawn
# exactly as typed: the base image equals what ImageMagick's
# label: reader draws for the literal text (its pango: reader, as the
# preview does, for right-to-left scripts, combining marks and characters
# the face lacks), and the preview and the save log carry it unchanged.
# usage: faults_texts.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE   (under tests/lib/with-xvfb)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_faults.sh"
. "$1/tests/lib/e2e_controls.sh"
. "$1/tests/lib/scripts.sh"
e2e_init "$1" "$2" "$3" "$4" faults-texts

marker_names="tazra-injected-t1 tazra-injected-t2 tazra-injected-t3 tazra-injected-t4 tazra-injected-t5 tazra-injected-t6 tazra-injected-t7"
trap 'e2e_cleanup; rm -f $(markers)' EXIT

sound_spy
tazra_start PATH="$spy_path" || { finish; exit 1; }
probe_at_rest

# DejaVu Sans draws Latin, Hebrew, Arabic, combining marks and some emoji.
pick_family "DejaVu Sans"
size=800x250
spin_type 285 50 45 23 "${size%x*}" Tab
sized() { probe_dump && [ "$(at 285 50 type=GtkSpinButton | field value)" = "${size%x*}" ]; }
expect_true "the width is set to ${size%x*}" wait_for 5 sized
wait_refresh

# What ImageMagick's label: reader draws for TEXT taken literally, drawn
# with the options of the program's base image.
report_field() { grep -F "$1" "$out" | tail -n 1 | cut -c17-; }
reference_of() { # TEXT FILE [FONT]
  /usr/bin/convert -depth 32 -interline-spacing -25 -background none -fill "$(report_field 'Font color:')" \
    -font "${3:-$(report_field 'IM font name:')}" -size "$size" "$(reader_text label "$1")" -trim +repage "PNG64:$2" 2>&1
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

# The refusal of a text with characters that no installed font has: each
# named once in the order of the text, five at most (the code points read
# as little-endian words, as od reads them here); empty when every
# character has a font.
nowhere_reason() { # TEXT FAMILY
  local c list= seen=" " n=0
  for c in $(printf '%s' "$1" | iconv -f UTF-8 -t UTF-32LE | od -An -v -tx4 | tr -s ' ' '\n' | sed 's/^0*//'); do
    [[ $seen == *" $c "* ]] && continue
    seen="$seen$c "
    [ -n "$(fc-list ":charset=$c" file | head -n 1)" ] && continue
    n=$((n + 1))
    [ "$n" -le 5 ] && list="$list${list:+, }“$(printf "\\U$(printf '%08x' "0x$c")")” ($(printf 'U+%04X' "0x$c"))"
  done
  [ "$n" -gt 5 ] && list="$list and $((n - 5)) more"
  [ -n "$list" ] && printf 'Create failed: %s draws nothing for %s' "$2" "$list"
}

# before_create MARK: marks the time in the file MARK and keeps the logo
# on display (logo_before, pixels_before: the caller's locals).
before_create() {
  touch "$1"
  logo_before=$(readlink -f "$stage/tazra.png")
  pixels_before=$(image_pixels)
}

# expect_kept CASE MARK: after a Create that made no logo, no stage file
# written since MARK, the logo of before_create still linked and shown,
# and the program running.
expect_kept() {
  expect_true "$1: no stage file is written" test ! "$stage/tst.png" -nt "$2"
  expect_eq "$1: the result link keeps the last logo" "$(readlink -f "$stage/tazra.png")" "$logo_before"
  expect_eq "$1: the image area shows it still" "$(image_pixels)" "$pixels_before"
  expect_true "$1: the program goes on" alive
}

# expect_refused CASE STATUS: Create, given a text that cannot be drawn
# whole, says STATUS, draws nothing and keeps the last logo on display.
expect_refused() {
  local mark=$tmp/mark-refused logo_before pixels_before
  before_create "$mark"
  create_and_wait || return
  expect_eq "$1: the status names what no font has" "$(status_text)" "$2"
  expect_kept "$1" "$mark"
}

# expect_asked CASE MESSAGE: Create, given nothing it can draw, asks with
# MESSAGE, runs nothing and keeps the last logo on display.
expect_asked() {
  local mark=$tmp/mark-asked logo_before pixels_before dashes_before
  before_create "$mark"
  dashes_before=$(dash_lines)
  click_create
  asked_with=$2
  asked() { probe_dump && [ "$(status_text)" = "$asked_with" ]; }
  expect_true "$1: Create asks: $2" wait_for 10 asked
  probe_at_rest
  expect_eq "$1: no report, no command" "$(dash_lines)" "$dashes_before"
  expect_kept "$1" "$mark"
}

# expect_too_long CASE: Create, given a text whose letters would be too
# small for the size, says so in the status line, draws no "Bad Font?" and
# keeps the last logo on display.
expect_too_long() {
  local mark=$tmp/mark-long logo_before pixels_before report status
  before_create "$mark"
  dashes_before=$(dash_lines)
  create_and_wait || return
  report=$(awk -v d="$dashes" '$0 == d { n++ } n >= '"$((dashes_before + 1))" "$out")
  status=$(status_text)
  expect_match "$1: the status says the text is too long" "$status" \
    "^Create failed: the text is too long for ${size/x/ x }: its letters would be [0-9]+ pixels? high\$"
  expect_eq "$1: no font error, no Bad Font?" "$(grep -c -e '^FONTERROR' -e 'Bad Font' <<<"$report")" 0
  expect_kept "$1" "$mark"
  [ -n "${TAZRA_SHOTS:-}" ] && import -window "$wid" "$TAZRA_SHOTS/too-long.png" 2>/dev/null
  return 0
}

#  case <TAB> the reader that draws it <TAB> text
texts="empty	label	
only blanks	label	   
one character	label	x
200 characters	too long	$long_text
Hebrew, right to left	pango	שלום עולם
Arabic, right to left	pango	مرحبا بالعالم
combining marks	pango	é e̊ Z̤͔ͧ ñ
emoji	pango	😀 ok 🎉
command substitution and separators	label	\$(touch tazra-injected-t1)\`touch tazra-injected-t2\`;touch tazra-injected-t3&&touch tazra-injected-t4|touch tazra-injected-t5
quotes	label	Tom's \"x\"'; touch tazra-injected-t6 #'
a backslash before a quote	label	a\\'\$(touch tazra-injected-t7)
ImageMagick escapes	label	%[fx:1+1] %w %h %% \\n \\\\ &amp; &lt; <b>
Pango markup in an Arabic text	pango	<b>مرحبا</b> &amp; %w \\n
a file to read	label	@/etc/passwd
a frame selection	label	frame[0]"
while IFS=$'\t' read -r case reader text; do
  type_text "$text" || continue
  mark=$tmp/mark-$RANDOM
  touch "$mark"
  dashes_before=$(dash_lines)
  if [ -z "${text//[ 	]/}" ]; then
    expect_asked "$case" "Type a text first, then Create."
    continue
  fi
  if [ "$reader" = "too long" ]; then
    expect_too_long "$case"
    continue
  fi
  refusal=$(nowhere_reason "$text" "DejaVu Sans")
  if [ -n "$refusal" ]; then
    echo "     ($case: no installed font has some of its characters)"
    expect_refused "$case" "$refusal"
    continue
  fi
  create_and_wait || continue
  report=$(awk -v d="$dashes" '$0 == d { n++ } n >= '"$((dashes_before + 1))" "$out")
  status=$(status_text)
  expect_match "$case: Create shows a logo" "$status" '^Image size: [0-9]+ x [0-9]+'
  expect_eq "$case: the status is the size alone" "$status" "$(grep -o '^Image size: [0-9]* x [0-9]*' <<<"$status")"
  expect_true "$case: the base image is new" test "$stage/tst.png" -nt "$mark"
  # ImageMagick may lack the letters in the font the program chose: then
  # the program takes its font-error path and draws "Bad Font?"
  drawn=$text
  if [ "$reader" = pango ]; then
    expect_eq "$case: no font error" "$(grep -c '^FONTERROR' <<<"$report")" 0
    pango_drawing "$text" "$(report_field 'GTK font name:')" "$(report_field 'Font color:')" "$size" "$tmp/reference.png"
  elif [ -n "$(reference_of "$text" "$tmp/reference.png")" ]; then
    echo "     ($case: ImageMagick cannot draw this text in $(report_field 'IM font name:'))"
    drawn="Bad Font?"
    expect_eq "$case: the font error is reported" "$(grep -c '^FONTERROR' <<<"$report")" 1
    reference_of "$drawn" "$tmp/reference.png" "$bad_font_font" >/dev/null
  else
    expect_eq "$case: no font error" "$(grep -c '^FONTERROR' <<<"$report")" 0
  fi
  expect_eq "$case: the base image is \"$drawn\" drawn literally by $reader:" \
    "$(pixels_differ "$tmp/reference.png" "$stage/tst.png")/$(identify -format '%wx%h' "$stage/tst.png")" \
    "0/$(identify -format '%wx%h' "$tmp/reference.png")"
  expect_whole_in_area "$case: the image area shows the new logo" "$(image_pixels)" \
    "$(identify -format '%w,%h' "$stage/tazra.png")"
  expect_eq "$case: the preview shows the text" "$(preview_text)" "$text"
  save_and_wait
  expect_eq "$case: the log line carries the text" \
    "$(tail -n 1 "$home/tazra/log/tazra.log" | awk -F'\\|Text: ' '{ print $2 }' | awk -F'\\|Font: ' '{ print $1 }')" "$drawn"
  expect_true "$case: the program goes on" alive
  markers_none "$case" $(markers)
done <<<"$texts"

# The list's header row is no font: Create asks for one and runs nothing.
type_text "Tazra"
pick_family "> Generic Font Names <"
wait_refresh
expect_asked "the header row" "Pick a font first, then Create."
expect_eq "nothing on standard error" "$(grep -v -i -e mpg123 "$err")" ""

tazra_kill
finish
