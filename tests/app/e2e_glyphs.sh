#!/bin/bash
# Every character drawn, or the logo refused, in the real window: a text
# with a character that no installed font has is refused before any
# logo, the status names the character, and Save then has no logo to file
# (it asks for one, files nothing, logs nothing); invisible texts (the
# ideographic space, a zero-width space, two no-break spaces) are refused
# as blanks are, by Create and by a gallery; "Hello █" in a family that
# lacks the █ shows it, drawn from another installed font (ink where it
# stands), and Save files that logo.
# usage: e2e_glyphs.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE   (under tests/lib/with-xvfb)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_faults.sh"
. "$1/tests/lib/e2e_controls.sh"
e2e_init "$1" "$2" "$3" "$4" glyphs

sound_spy
tazra_start PATH="$spy_path" || { finish; exit 1; }
probe_at_rest

status_is() { probe_dump && [ "$(status_text)" = "$1" ]; }
log_lines() { log_of | grep -c . || true; }
saved_files() { ls "$home/tazra" 2>/dev/null | grep -c '^tazra_.*\.png$' || true; }

# ---- a character no installed font has, as the first Create -----------------
nowhere=$(printf '\U0010FFFD')
if [ -z "$(fc-list ':charset=10fffd' file)" ]; then
  type_text "Tazra $nowhere"
  touch "$tmp/mark"
  create_and_wait
  family=$(grep '^GTK font name:' "$out" | tail -n 1 | cut -c17-)
  expect_eq "a character no font has: the status names it" "$(status_text)" \
    "Create failed: $family draws nothing for “$nowhere” (U+10FFFD)"
  expect_true "a character no font has: no base image is written" test ! "$stage/tst.png" -nt "$tmp/mark"
  click_save
  expect_true "then Save has no logo to file, and says so" wait_for 10 status_is "Create a logo first, then Save."
  probe_at_rest
  expect_eq "then Save files no logo" "$(saved_files)" 0
  expect_eq "then Save logs nothing" "$(log_lines)" 0
else
  skip "a character no font has: a font has U+10FFFD"
fi

# ---- invisible texts are blanks ------------------------------------------------
while IFS='|' read -r case text; do
  type_text "$text" || continue
  lines_before=$(wc -l <"$out")
  click_create
  expect_true "$case: Create asks for a text" wait_for 10 status_is "Type a text first, then Create."
  probe_at_rest
  expect_eq "$case: nothing on the console" "$(wc -l <"$out")" "$lines_before"
done <<EOF_BLANKS
the ideographic space|$(printf '\u3000')
a zero-width space|$(printf '\u200b')
two no-break spaces|$(printf '\u00a0\u00a0')
EOF_BLANKS

# a gallery of the ideographic space: none opens, the status asks for a text
type_text "$(printf '\u3000')"
if open_gallery "Effects…"; then
  expect_true "the ideographic space: no gallery, the status asks for a text" \
    wait_for 10 status_is "Type a text first, then open a gallery."
  probe_at_rest
  expect_eq "the ideographic space: no gallery dialog" "$(widgets type=GtkDialog mapped=1 | grep -c .)" 0
fi

# ---- "Hello █": the █ drawn from another font ------------------------------------
family=
for f in KacstOne "Standard Symbols PS"; do
  [ -n "$(fc-list ":family=$f" family | head -n 1)" ] && { family=$f; break; }
done
if [ -n "$family" ]; then
  pick_family "$family"
  type_text "Hello █"
  create_and_wait
  expect_match "Hello █ in $family: Create shows a logo" "$(status_text)" '^Image size: [0-9]+ x [0-9]+$'
  logo=$(readlink -f "$stage/tazra.png")
  read -r w h <<<"$(identify -format '%w %h' "$logo")"
  ink=$(convert "$logo" -crop "$((w * 8 / 100))x$((h * 60 / 100))+$((w * 88 / 100))+$((h * 20 / 100))" +repage \
    -alpha extract -format '%[fx:mean]' info:)
  expect_true "Hello █ in $family: ink where the █ is ($ink)" awk -v a="$ink" 'BEGIN { exit !(a >= 0.9) }'
  save_and_wait
  expect_eq "Hello █ in $family: Save files it" "$(saved_files)" 1
  expect_eq "Hello █ in $family: and logs it" "$(log_lines)" 1
else
  skip "Hello █: neither KacstOne nor Standard Symbols PS is installed"
fi

expect_true "the program goes on" alive
tazra_kill
finish
