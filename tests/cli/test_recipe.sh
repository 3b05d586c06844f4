#!/bin/bash
# test_recipe.sh TAZRA_RENDER - every logo tazra-render writes holds its
# recipe, its save-log line naming the logo's own file, as its comment,
# whichever command writes it: the one command, the staged chain (the base
# image alone, Reflection after the one command, Gaussian's pipe into
# composite), standard output, TIFF, GIF and JPEG, a batch's grouped
# command, a sheet, an icon set; a logo drawn in one command is still one.
# --from-log LOGO remakes the logo, the very pixels, and options given
# override the recipe; a PNG without a recipe, or with a comment that is no
# log line, is refused with exit 2 and a reason, and so is a remake over
# the logo itself. A text that ImageMagick would read as escapes (%w,
# backslashes, a leading @, quotes) comes back as typed. WebP keeps no
# comment: the manual says so.
set -u
manual=$(cd "$(dirname "$0")/../../docs" && pwd)/tazra-render.1
source "$(dirname "$0")/cli_lib.sh"

recipe() { identify -format '%c' "$1" 2>/dev/null; }
field() { recipe "$1" | tr '|' '\n' | sed -n "s/^$2: //p"; }
# the "Image size" of a recipe is the file's own size
recipe_size_is_own() { [ "$(field "$1" 'Requested size' | sed 's/.*(Image size: \(.*\) x \(.*\))/\1x\2/')" = "$(size_of "$1")" ]; }

# the recipe names the logo's own file and the settings it was made with
"$R" --color '#FF0000' --no-shadow --size 300x200 -o first.png 'Tom %w \n @x "q" $HOME' >/dev/null 2>err.txt
st=$?
expect_eq "-o first.png: exit 0 ($(cat err.txt))" "$st" 0
expect_match "the recipe names the logo's own file" "$(recipe first.png)" '^first\.png\|Requested size: 300x200 \('
expect_true "... and its own size" recipe_size_is_own first.png
expect_eq "... and holds the text as typed" "$(field first.png Text)" 'Tom %w \n @x "q" $HOME'
expect_eq "... and the color" "$(field first.png 'Color base')" '#FF0000'
expect_eq "... and the shadow off" "$(field first.png 'Shadow flag')" 0

# remade from its recipe: the very pixels; at another size, that size
"$R" --from-log first.png -o again.png >/dev/null 2>err.txt
st=$?
expect_eq "--from-log first.png: exit 0 ($(cat err.txt))" "$st" 0
expect_true "--from-log first.png: the very pixels" same_image first.png again.png
expect_eq "... at its size" "$(size_of again.png)" "$(size_of first.png)"
expect_match "... and its recipe names the new file" "$(recipe again.png)" '^again\.png\|'
"$R" --from-log first.png --size 800x400 -o big.png >/dev/null 2>err.txt
st=$?
expect_eq "--from-log with --size: exit 0 ($(cat err.txt))" "$st" 0
expect_eq "... the size given overrides the recipe's" "$(field big.png 'Requested size' | cut -d' ' -f1)" 800x400
expect_true "... a logo of another size" test "$(size_of big.png)" != "$(size_of first.png)"
expect_eq "... the rest is the recipe's" "$(field big.png Text)|$(field big.png 'Color base')" \
  "$(field first.png Text)|$(field first.png 'Color base')"
"$R" --size 800x400 --color '#FF0000' --no-shadow -o direct.png "$(field first.png Text)" >/dev/null 2>&1
expect_true "... the same pixels as the logo asked for directly" same_image big.png direct.png

# a leading @ in the logo's name stays a name
"$R" -o @at.png Tazra >/dev/null 2>&1
expect_match "a name that begins with @: its recipe names it" "$(recipe ./@at.png)" '^@at\.png\|'

# each route of the chain writes the recipe in the command that writes
# the logo: options|what writes it
while IFS='|' read -r options route; do
  name="route-${route// /-}.png"
  read -ra opts <<<"$options"
  "$R" "${opts[@]}" -o "$name" Tazra >/dev/null 2>err.txt
  st=$?
  expect_eq "$route: exit 0 ($(cat err.txt))" "$st" 0
  expect_match "$route: the recipe names the logo" "$(recipe "$name")" "^${name//./\\.}\\|Requested size: 400x250 \\("
  expect_true "$route: ... and its own size" recipe_size_is_own "$name"
  "$R" --from-log "$name" -o "remade-$name" >/dev/null 2>err.txt
  st=$?
  expect_eq "$route: --from-log: exit 0 ($(cat err.txt))" "$st" 0
  expect_true "$route: --from-log remakes the very pixels" same_image "$name" "remade-$name"
done <<'ROUTES'
--no-3d --no-shadow|the base image alone
--3d|the one command
--no-3d --extra Neon|an effect in the one command
--extra Reflection|Reflection after the one command
--extra Gaussian|Gaussian through composite
--no-3d --no-shadow --extra Gaussian|Gaussian after the base image
ROUTES

# the recipe costs no command: the one command writes the logo with it
mkdir counting
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/counting/log"\nexec "%s" "$@"\n' "$work" "$(command -v convert)" >counting/convert
chmod +x counting/convert
PATH=$work/counting:$PATH "$R" -o counted.png Tazra >/dev/null 2>&1
expect_eq "a logo: one convert draws it and writes it, recipe and all" \
  "$(grep -v -c -e '-list' counting/log)|$(grep -c -e '-set comment counted\.png|' counting/log)" "1|1"

# standard output, TIFF, GIF and JPEG: the recipe names the output
"$R" -o - Tazra 2>/dev/null >stdout.png
expect_match "-o -: the recipe names the logo" "$(recipe stdout.png)" '^tazra\.png\|Requested size: '
for f in logo.tiff logo.gif logo.jpg; do
  "$R" -o "$f" Tazra >/dev/null 2>&1
  expect_match "-o $f: the recipe names it" "$(recipe "$f")" "^${f//./\\.}\\|Requested size: "
done
"$R" --from-log logo.tiff -o from-tiff.png >/dev/null 2>&1
expect_true "--from-log logo.tiff: the very pixels" same_image logo.tiff from-tiff.png
"$R" -o logo.webp Tazra >/dev/null 2>&1
expect_eq "a WebP logo holds no recipe" "$(recipe logo.webp)" ""
expect_true "... and the manual says so" grep -q '^ImageMagick 6.9 and 7.1 write no comment into a WebP file: a WebP logo$' "$manual"

# a batch, its logos drawn by one grouped command: each recipe names its own file
mkdir batch
line=$("$R" --from-log first.png -o - 2>/dev/null | identify -format '%c' -)
printf '%s\n%s\n%s\n' "$line" "$line" "$(recipe route-the-one-command.png)" |
  "$R" --jobs 1 --from-log - -o batch/ >/dev/null 2>err.txt
st=$?
expect_eq "a batch: exit 0 ($(cat err.txt))" "$st" 0
expect_match "a batch: each logo's recipe names its own file" \
  "$(recipe batch/tazra.png)|$(recipe batch/tazra-2.png)|$(recipe batch/route-the-one-command.png)" \
  '^tazra\.png\|.*\|tazra-2\.png\|.*\|route-the-one-command\.png\|'
expect_true "a batch: the very pixels of the logo the line names" same_image batch/tazra-2.png first.png
expect_true "a batch: ... and of the grouped one" same_image batch/route-the-one-command.png route-the-one-command.png

# a sheet and an icon set hold the settings they were made with
"$R" --sheet light -o sheet.png Tazra >/dev/null 2>&1
expect_match "a sheet holds the settings it was made with" "$(recipe sheet.png)" '^sheet\.png\|Requested size: 400x250 .*\|Text: Tazra\|'
"$R" --icons 16,64 -o icons/ Tazra >/dev/null 2>&1
expect_match "an icon holds its recipe" "$(recipe icons/tazra-16.png)" '^tazra-16\.png\|Requested size: 48x48 \(Image size: 16 x 16\)\|Text: Tazra\|'
expect_match "... each its own" "$(recipe icons/tazra-64.png)" '^tazra-64\.png\|Requested size: 64x64 \(Image size: 64 x 64\)\|'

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
plain.png|plain\.png holds no recipe \(no Tazra log line in its comment\)
commented.png|commented\.png holds no recipe \(its comment is no Tazra log line\)
logo.webp|logo\.webp holds no recipe
ROWS
# a remake over the very logo (its recipe's name, no -o) would replace it
cp first.png keep.png
"$R" --from-log first.png --size 800x400 >/dev/null 2>err.txt
expect_eq "--from-log first.png without -o: exit 2" $? 2
expect_match "... says why" "$(cat err.txt)" "'\./first\.png' is the logo whose recipe --from-log reads: give -o another name"
expect_true "... and the logo is kept" cmp -s first.png keep.png
finish
