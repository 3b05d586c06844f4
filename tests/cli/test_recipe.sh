#!/bin/bash
# test_recipe.sh TAZRA_RENDER - every logo tazra-render writes holds its
# recipe, its save-log line naming the logo's own file, as its comment:
# -o x.png, standard output, TIFF, a batch's logos, a sheet, an icon set.
# --from-log LOGO remakes the logo, the very pixels, and options given
# override the recipe; a PNG without a recipe, or with a comment that is no
# log line, is refused with exit 2 and a reason. A text that ImageMagick
# would read as escapes (%w, backslashes, a leading @, quotes) comes back
# as typed. WebP keeps no comment: the manual says so.
set -u
manual=$(cd "$(dirname "$0")/../../docs" && pwd)/tazra-render.1
source "$(dirname "$0")/cli_lib.sh"

recipe() { identify -format '%c' "$1" 2>/dev/null; }
field() { recipe "$1" | tr '|' '\n' | sed -n "s/^$2: //p"; }

# the recipe names the logo's own file and the settings it was made with
"$R" --color '#FF0000' --no-shadow --size 300x200 -o first.png 'Tom %w \n @x "q" $HOME' >/dev/null 2>err.txt
expect_eq "-o first.png: exit 0 ($(cat err.txt))" $? 0
expect_match "the recipe names the logo's own file" "$(recipe first.png)" '^first\.png\|Requested size: 300x200 \('
expect_eq "... and holds the text as typed" "$(field first.png Text)" 'Tom %w \n @x "q" $HOME'
expect_eq "... and the color" "$(field first.png 'Color base')" '#FF0000'
expect_eq "... and the shadow off" "$(field first.png 'Shadow flag')" 0

# remade from its recipe: the very pixels; at another size, that size
"$R" --from-log first.png -o again.png >/dev/null 2>err.txt
expect_eq "--from-log first.png: exit 0 ($(cat err.txt))" $? 0
expect_true "--from-log first.png: the very pixels" same_image first.png again.png
expect_match "... and its recipe names the new file" "$(recipe again.png)" '^again\.png\|'
"$R" --from-log first.png --size 800x400 -o big.png >/dev/null 2>err.txt
expect_eq "--from-log with --size: exit 0 ($(cat err.txt))" $? 0
expect_eq "... the size given overrides the recipe's" "$(field big.png 'Requested size' | cut -d' ' -f1)" 800x400
expect_eq "... the rest is the recipe's" "$(field big.png Text)|$(field big.png 'Color base')" \
  "$(field first.png Text)|$(field first.png 'Color base')"
"$R" --size 800x400 --color '#FF0000' --no-shadow -o direct.png "$(field first.png Text)" >/dev/null 2>&1
expect_true "... the same pixels as the logo asked for directly" same_image big.png direct.png

# a leading @ in the logo's name stays a name
"$R" -o @at.png Tazra >/dev/null 2>&1
expect_match "a name that begins with @: its recipe names it" "$(recipe ./@at.png)" '^@at\.png\|'

# the routes: standard output, TIFF (its image description), a batch, a sheet, icons
"$R" -o - Tazra 2>/dev/null >stdout.png
expect_match "-o -: the recipe names the logo" "$(recipe stdout.png)" '^tazra\.png\|Requested size: '
"$R" -o logo.tiff Tazra >/dev/null 2>&1
"$R" -o logo.gif Tazra >/dev/null 2>&1
expect_match "-o logo.gif: the recipe names it" "$(recipe logo.gif)" '^logo\.gif\|Requested size: ' 
expect_match "-o logo.tiff: the recipe names it" "$(recipe logo.tiff)" '^logo\.tiff\|Requested size: '
"$R" --from-log logo.tiff -o from-tiff.png >/dev/null 2>&1
expect_true "--from-log logo.tiff: the very pixels" same_image logo.tiff from-tiff.png
mkdir batch
printf '%s\n%s\n' "$(recipe first.png)" "$(recipe first.png)" | "$R" --from-log - -o batch/ >/dev/null 2>err.txt
expect_eq "a batch: exit 0 ($(cat err.txt))" $? 0
expect_match "a batch: each logo's recipe names its own file" "$(recipe batch/first.png)|$(recipe batch/first-2.png)" \
  '^first\.png\|.*\|first-2\.png\|'
expect_true "a batch: the very pixels of the logo the line names" same_image batch/first-2.png first.png
"$R" --sheet light -o sheet.png Tazra >/dev/null 2>&1
expect_match "a sheet holds the settings it was made with" "$(recipe sheet.png)" '^sheet\.png\|Requested size: 400x250 .*\|Text: Tazra\|'
"$R" --icons 16,64 -o icons/ Tazra >/dev/null 2>&1
expect_match "an icon holds its recipe" "$(recipe icons/tazra-16.png)" '^tazra-16\.png\|.*\|Text: Tazra\|'
"$R" -o logo.webp Tazra >/dev/null 2>&1
expect_eq "a WebP logo holds no recipe" "$(recipe logo.webp)" ""
expect_true "... and the manual says so" grep -q '^ImageMagick writes no comment into a WebP file: a WebP logo holds no$' "$manual"

# refusals: exit 2 and why, nothing written
convert -size 20x10 xc:red plain.png
convert -size 20x10 xc:red -set comment 'made by hand' commented.png
while IFS='|' read -r file why; do
  rm -f out.png
  "$R" --from-log "$file" -o out.png >/dev/null 2>err.txt
  expect_eq "--from-log $file: exit 2" $? 2
  expect_match "--from-log $file: says why" "$(cat err.txt)" "$why"
  expect_true "--from-log $file: no file" test ! -e out.png
done <<'ROWS'
plain.png|plain\.png holds no recipe
commented.png|commented\.png holds no recipe \(its comment is no Tazra log line\)
logo.webp|logo\.webp holds no recipe
ROWS
finish
