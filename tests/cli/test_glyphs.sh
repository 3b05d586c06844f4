#!/bin/bash
# test_glyphs.sh TAZRA_RENDER - every character of a logo is drawn, or the
# logo is refused. A table of families (picked by name; a family that is
# not installed skips its rows) and texts: characters that a family lacks
# are drawn in another installed font, as the preview draws them, so there
# is ink where they stand, with the effects and without, in the one command
# and in the staged chain; a character that no installed font has, or a
# text of nothing but invisible characters, is refused with one line that
# names it, exit 1 and no file. The same rule in a batch (that line fails,
# the others are made), a sheet and an icon set (nothing counted as made).
set -u
source "$(dirname "$0")/cli_lib.sh"

installed() { [ -n "$(fc-list ":family=$1" family | head -n 1)" ]; }
# ink_at FILE X0 X1: the mean opacity of the columns from X0 % to X1 % of
# FILE's width, between 20 % and 80 % of its height (where a block █
# stands, it is 1)
ink_at() {
  local w h
  read -r w h <<<"$(identify -format '%w %h' "$1")"
  convert "$1" -crop "$((w * ($3 - $2) / 100))x$((h * 60 / 100))+$((w * $2 / 100))+$((h * 20 / 100))" +repage \
    -alpha extract -format '%[fx:mean]' info:
}
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }

nowhere=$(printf '\U0010FFFD') # a code point of the private use plane, which no font has
[ -z "$(fc-list ':charset=10fffd' file)" ] || nowhere=
block=█
skipped=0

# ---- drawn: ink where the block is ---------------------------------------------
# family | options | text | the columns (in % of the width) that hold the block
while IFS='|' read -r family options text from to; do
  if ! installed "$family"; then
    skip "$family: not installed"
    skipped=$((skipped + 1))
    continue
  fi
  case="$family, \"$text\"${options:+ $options}"
  rm -f out.png
  # shellcheck disable=SC2086
  "$R" --font "$family" $options -o out.png -- "$text" >report.txt 2>err.txt
  status=$?
  expect_eq "$case: made ($(head -c 300 err.txt))" "$status" 0 || continue
  expect_true "$case: larger than one pixel ($(size_of out.png))" [ "$(size_of out.png)" != 1x1 ]
  ink=$(ink_at out.png "$from" "$to")
  expect_true "$case: ink where the █ is ($ink)" at_least "$ink" 0.9
done <<'EOF_DRAWN'
Standard Symbols PS||Hello █|88|96
KacstOne||Hello █|88|96
Droid Sans Fallback||Hello █|88|96
gallant12x22||Hello █|88|96
D050000L||Hello █|88|96
Smiley Sans||Hello █|88|96
DejaVu Sans||Hello █|88|96
Standard Symbols PS|--no-3d --no-shadow|Hello █|88|99
KacstOne|--no-3d --no-shadow|Hello █|88|99
D050000L|--no-3d --no-shadow|Hello █|88|99
KacstOne|--no-3d|Hello █|88|96
Standard Symbols PS|--no-shadow|Hello █|88|99
D050000L||█|10|90
KacstOne||█|10|90
Smiley Sans||█|10|90
DejaVu Sans||█|10|90
DejaVu Sans|--no-3d --no-shadow|██|1|99
EOF_DRAWN

# ---- refused: named, exit 1, no file -------------------------------------------
# family | text | the one line
refusals=(
  "DejaVu Sans|$(printf '\u3000')|tazra-render: the text is blanks only: give the text of the logo"
  "DejaVu Sans|$(printf '\u200b')|tazra-render: the text is blanks only: give the text of the logo"
  "DejaVu Sans|$(printf '\u00a0\u00a0')|tazra-render: the text is blanks only: give the text of the logo"
  "DejaVu Sans|$(printf '\u202f\u2007\ufeff\u2060')|tazra-render: the text is blanks only: give the text of the logo"
  "DejaVu Sans|$(printf ' \r\n\v\f\t')|tazra-render: the text is blanks only: give the text of the logo"
)
if [ -n "$nowhere" ]; then
  for family in "D050000L" "Standard Symbols PS" "KacstOne" "DejaVu Sans" "Smiley Sans"; do
    refusals+=("$family|$nowhere|tazra-render: $family draws nothing for “$nowhere” (U+10FFFD)"
      "$family|Hello $block $nowhere|tazra-render: $family draws nothing for “$nowhere” (U+10FFFD)")
  done
fi
for row in "${refusals[@]}"; do
  family=${row%%|*} rest=${row#*|}
  text=${rest%%|*} reason=${rest#*|}
  if ! installed "$family"; then
    skip "$family: not installed"
    skipped=$((skipped + 1))
    continue
  fi
  case="$family, \"$(printf '%s' "$text" | od -An -c | tr -s ' ' | head -c 60)\""
  for options in "" "--no-3d --no-shadow"; do
    rm -f out.png
    # shellcheck disable=SC2086
    "$R" --font "$family" $options -o out.png -- "$text" >report.txt 2>err.txt
    expect_eq "$case${options:+ $options}: exit 1" "$?" 1
    expect_eq "$case${options:+ $options}: the one line names it" "$(cat err.txt)" "$reason"
    expect_true "$case${options:+ $options}: no file" test ! -e out.png
  done
done

# ---- a batch, a sheet, an icon set ---------------------------------------------
line() { # name text
  printf '%s|Requested size: 160x80 (Image size: 1 x 1)|Text: %s|Font: DejaVu Sans|Color base: #3272C0' "$1" "$2"
  printf '|3d flag: 1|Color 3d: #C03232|Light: ←|Shadow flag: 1|Color shadow: #20A020'
  printf '|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left\n'
}
{
  line first.png "Hello $block"
  line ideographic.png "$(printf '\u3000')"
  [ -n "$nowhere" ] && line nowhere.png "Tazra $nowhere"
  line last.png "$block"
} >batch.log
mkdir batch
for jobs in 1 4; do
  rm -f batch/*
  "$R" --from-log - --jobs "$jobs" -o batch <batch.log >/dev/null 2>batch-err.txt
  expect_eq "batch -j $jobs: exit 1" "$?" 1
  expect_eq "batch -j $jobs: the lines that draw are made" "$(ls batch | tr '\n' ' ')" "first.png last.png "
  expect_true "batch -j $jobs: the ideographic space is named by its line" \
    grep -qx 'tazra-render: line 2: the text is blanks only: give the text of the logo' batch-err.txt
  if [ -n "$nowhere" ]; then
    expect_true "batch -j $jobs: the character no font has is named by its line" \
      grep -qx "tazra-render: line 3: DejaVu Sans draws nothing for “$nowhere” (U+10FFFD)" batch-err.txt
  fi
  expect_true "batch -j $jobs: the █ alone has its ink" at_least "$(ink_at batch/last.png 10 90)" 0.9
done

if [ -n "$nowhere" ] && ! installed D050000L; then
  skip "--sheet and --icons of a character no font has: D050000L is not installed"
elif [ -n "$nowhere" ]; then
  for kind in effects compose; do
    rm -f sheet.png
    "$R" --sheet "$kind" --font D050000L -o sheet.png "$nowhere" >/dev/null 2>sheet-err.txt
    expect_eq "--sheet $kind of a character no font has: exit 1" "$?" 1
    expect_true "--sheet $kind: no sheet of empty cells" test ! -e sheet.png
    expect_true "--sheet $kind: the reason names the character ($(head -c 300 sheet-err.txt))" \
      grep -qF "D050000L draws nothing for “$nowhere” (U+10FFFD)" sheet-err.txt
  done
  rm -rf icons
  "$R" --icons 16,64 --font D050000L -o icons "$nowhere" >/dev/null 2>icons-err.txt
  expect_eq "--icons of a character no font has: exit 1" "$?" 1
  expect_true "--icons: no icon of nothing" bash -c '! ls icons/*.png icons/*.ico 2>/dev/null | grep -q .'
  expect_true "--icons: the reason names the character ($(head -c 300 icons-err.txt))" \
    grep -qF "D050000L draws nothing for “$nowhere” (U+10FFFD)" icons-err.txt
fi
# a sheet of the █ in a family that lacks it: every cell made, with ink
if installed D050000L; then
  "$R" --sheet light --font D050000L --size 100x100 -o sheet.png "$block" >/dev/null 2>sheet-err.txt
  status=$?
  expect_eq "--sheet light of the █ in D050000L: made ($(head -c 300 sheet-err.txt))" "$status" 0
  expect_true "--sheet light: no cell failed" bash -c '! grep -q "not made" sheet-err.txt'
else
  skip "--sheet light of the █ in D050000L: not installed"
fi

echo "     ($skipped rows skipped)"
finish
