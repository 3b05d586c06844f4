#!/bin/bash
# test_icons.sh TAZRA_RENDER - icon sets: every file exactly its square
# size, the logo centred and touching two opposite edges (the sides of a
# wide logo, top and bottom of a tall one), each size rendered on its own
# (the small ones sharing the smallest rendering), the .ico holding the
# sizes up to 256; a size that cannot be made leaves the others and exit 3;
# bad values exit 2.
set -u
source "$(dirname "$0")/cli_lib.sh"

# check_icon FILE SIZE WHAT: square of SIZE, transparent corners, the
# logo's box centred and as wide or as high as the square
check_icon() {
  local f=$1 s=$2 what=$3 box bw bh bx by
  expect_eq "$what: $f is ${s}x$s" "$(size_of "$f")" "${s}x$s"
  box=$(identify -format '%@' "$f")
  IFS='x+' read -r bw bh bx by <<<"$box"
  expect_true "$what: the logo ($box) touches two opposite edges of $s" test "$bw" = "$s" -o "$bh" = "$s"
  expect_true "$what: the logo ($box) is centred" \
    test $((2 * bx + bw - s)) -ge -1 -a $((2 * bx + bw - s)) -le 1 -a $((2 * by + bh - s)) -ge -1 -a $((2 * by + bh - s)) -le 1
  expect_eq "$what: the corners of $f are transparent" \
    "$(convert "$f" -alpha extract -format '%[fx:p{0,0}+p{w-1,0}+p{0,h-1}+p{w-1,h-1}]' info:)" 0
}

# ---- the default sizes, a wide logo -------------------------------------------------
"$R" --icons default --font 'DejaVu Sans' Tazra -o set >report.txt 2>errors.txt
expect_eq "default sizes: exit 0" $? 0
expect_eq "default sizes: the files" "$(cd set && ls | sort -V | xargs)" \
  "tazra.ico tazra-16.png tazra-24.png tazra-32.png tazra-48.png tazra-64.png tazra-128.png tazra-256.png tazra-512.png"
for s in 16 24 32 48 64 128 256 512; do
  check_icon "set/tazra-$s.png" "$s" "wide logo"
done
expect_eq "the .ico holds the sizes up to 256" "$(identify -format '%wx%h ' set/tazra.ico)" \
  "16x16 24x24 32x32 48x48 64x64 128x128 256x256 "
expect_true "the report says which" grep -q '^tazra.ico holds the sizes 16,24,32,48,64,128,256$' report.txt
expect_eq "one rendering per size of 48 and up, one shared by 16, 24 and 32" "$(grep -c '^GTK font name:' report.txt)" 5
# rendered at its own size, not scaled from the largest
convert set/tazra-512.png -resize 128x128 PNG32:from512.png
expect_true "the 128 icon is not the 512 one scaled down" test "$(compare -metric AE set/tazra-128.png from512.png null: 2>&1)" != 0
expect_eq "the errors are empty" "$(cat errors.txt)" ""

# ---- a tall logo, sizes of one's own, from a log line; an existing set replaced ----------------
logline='tazra_1.png|Requested size: 400x250 (Image size: 1 x 1)|Text: I|Font: DejaVu Sans|Color base: #C03232|3d flag: 1|Color 3d: #000000|Light: ↓|Shadow flag: 1|Color shadow: #000000|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left'
"$R" --icons 300,20,300 --from-log "$logline" -o set >log-report.txt 2>&1
expect_eq "own sizes from a log line: exit 0" $? 0
for s in 20 300; do
  check_icon "set/tazra-$s.png" "$s" "tall logo"
  expect_true "tall logo: the $s icon touches top and bottom" test "$(identify -format '%@' "set/tazra-$s.png" | cut -dx -f2 | cut -d+ -f1)" = "$s"
done
expect_eq "the .ico now holds 20 only (300 is above 256)" "$(identify -format '%wx%h ' set/tazra.ico)" "20x20 "
expect_eq "the logged color is rendered, at the two sizes" "$(grep -c '^Font color:     #C03232$' log-report.txt)" 2

# ---- a size that cannot be made --------------------------------------------------------------
refusing_convert refusing -size 64x64
PATH=$work/refusing:$PATH "$R" --icons 16,64,128 Go -o part >part.txt 2>part-errors.txt
expect_eq "a refused size: exit 3" $? 3
expect_eq "the other sizes are written" "$(cd part && ls | sort -V | xargs)" "tazra.ico tazra-16.png tazra-128.png"
expect_eq "their .ico holds them" "$(identify -format '%wx%h ' part/tazra.ico)" "16x16 128x128 "
expect_true "standard error names the size not made" grep -q '^tazra-render: the 64x64 icon was not made: ' part-errors.txt
# 16 and 32 share the 48x48 rendering: refused, no size is made
refusing_convert refusing48 -size 48x48
PATH=$work/refusing48:$PATH "$R" --icons 16,32 Go -o none >/dev/null 2>none-errors.txt
expect_eq "no size made: exit 1" $? 1
expect_eq "no size made: the directory stays empty" "$(ls -A none)" ""
expect_true "it says that none was made" grep -qx 'tazra-render: no icon was made; nothing was written' none-errors.txt

# ---- bad values and outputs ------------------------------------------------------------------
bad_cases=(
  "--icons 4|bad --icons '4': give sizes from 8 to 1024 separated by commas"
  "--icons 16,,32|bad --icons '16,,32': give sizes"
  "--icons 16,big|bad --icons '16,big': give sizes"
  "--icons 16 -o -|--icons writes a directory of files"
)
for b in "${bad_cases[@]}"; do
  IFS='|' read -r args message <<<"$b"
  # shellcheck disable=SC2086
  "$R" $args Go >/dev/null 2>bad.txt
  expect_eq "$args: exit 2" $? 2
  expect_true "$args: the message names it" grep -qF "tazra-render: $message" bad.txt
done
echo not a directory >file.png
"$R" --icons 16 Go -o file.png >/dev/null 2>bad.txt
expect_eq "-o a regular file: exit 1" $? 1
expect_true "it says so" grep -qF "tazra-render: --icons writes into a directory; 'file.png' is none" bad.txt
expect_eq "the file is untouched" "$(cat file.png)" "not a directory"

# a directory named with a trailing "/": made when missing, named once
for dir in new-icons/ new-icons-2//; do
  "$R" --icons 16 Go -o "$dir" >slash.txt 2>&1
  expect_eq "-o $dir: exit 0, a file in it" "$?/$(ls "$dir")" "0/tazra-16.png
tazra.ico"
  expect_eq "-o $dir: the report names it with one /" "$(grep '^Wrote' slash.txt)" "Wrote ${dir%%/*}/tazra-16.png
Wrote ${dir%%/*}/tazra.ico"
done

expect_true "no work directory is left" no_work_left
finish
