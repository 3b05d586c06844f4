#!/bin/bash
# test_fonts.sh SOURCE_DIR TAZRA_RENDER - the logo draws what the preview
# draws, through tazra-render and the real fontconfig and ImageMagick:
# - for every family of the font list and the three generic names, the
#   ImageMagick font the report names draws from the file fontconfig gives
#   the family in its regular style (or, where ImageMagick lists no font of
#   that file, from a copy of the same face: its PostScript name);
# - texts of other scripts (right to left, joined letters, characters the
#   face lacks) show as many glyph shapes as a pango: drawing of the same
#   text and family, and equal it; label: alone would show fewer;
# - Latin texts give the very pixels of the label: command;
# - characters no installed font has are named, and no logo is written
#   without them; the list's header row is no font.
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/scripts.sh"
R=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/tazra-fonts-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

im_font_of() { sed -n 's/^IM font name:   //p' "$1"; }
# glyph_file IM_FONT: the file ImageMagick lists for one of its fonts
glyph_file() {
  convert -list font | awk -v f="$1" '$1 == "Font:" { on = $2 == f } on && $1 == "glyphs:" { print $2; exit }'
}
# fontconfig's file for a family in its regular style
fc_file() { fc-match -f '%{file}' "$(printf '%s' "$1" | sed 's/[-:,\\]/\\&/g'):style=Regular"; }
listed_files=$(convert -list font | awk '$1 == "glyphs:" { print $2 }')
face_of() { fc-query -i 0 -f '%{postscriptname}' "$1" 2>/dev/null; }
base() { "$R" --no-3d --no-shadow "$@"; }

# ---- the face: a table over the font list ----------------------------------
families=$( (fc-list : family | cut -d',' -f1 | sed 's/\\-/-/g' | sort -u | grep -v '^$'; printf 'Monospace\nSans\nSerif\n'))
echo "family | ImageMagick font | its glyph file | fontconfig's file"
while IFS= read -r family; do
  base --font "$family" -o face.png Tazra >report.txt 2>&1
  im=$(im_font_of report.txt)
  got=$(glyph_file "$im")
  want=$(fc_file "$family")
  if grep -q -x -F -- "$want" <<<"$listed_files"; then
    echo "$family | $im | $got | $want"
    expect_eq "$family: the ImageMagick font draws fontconfig's file" "$got" "$want"
  else
    echo "$family | $im | $got | $want (listed by ImageMagick under no name; face $(face_of "$want"))"
    expect_eq "$family: the ImageMagick font draws fontconfig's face" "$(face_of "$got")" "$(face_of "$want")"
  fi
done <<<"$families"
base --font "DejaVu Sans" -o face.png Tazra >report.txt 2>&1
expect_eq "DejaVu Sans is drawn from DejaVuSans.ttf" "$(basename "$(glyph_file "$(im_font_of report.txt)")")" DejaVuSans.ttf
"$R" -o default.png Tazra >report.txt 2>&1
expect_eq "tazra-render's default family is drawn upright" "$(im_font_of report.txt)" DejaVu-Sans

# ---- Latin texts: the label: command's pixels ----------------------------------
for text in Tazra "Hello, World!" "Ça coûte 5 € – naïve"; do
  base --color '#3272C0' -o latin.png "$text" >report.txt 2>&1
  convert -depth 32 -interline-spacing -25 -background none -fill '#3272C0' -font "$(im_font_of report.txt)" \
    -size 400x250 "$(reader_text label "$text")" -trim label.png
  expect_eq "\"$text\": the pixels of the label: command" \
    "$(compare -metric AE latin.png label.png null: 2>&1)/$(identify -format '%wx%h' latin.png)" \
    "0/$(identify -format '%wx%h' label.png)"
done

# ---- other scripts: what pango: draws --------------------------------------
while IFS='|' read -r case family text; do
  base --font "$family" --color '#102030' -o script.png "$text" >report.txt 2>err.txt
  expect_eq "$case: made, nothing on standard error" "$?/$(cat err.txt)" "0/" || cat report.txt
  pango_drawing "$text" "$family" '#102030' 400x250 pango.png
  shapes=$(shape_count script.png)
  expect_eq "$case: as many glyph shapes as the pango: drawing" "$shapes" "$(shape_count pango.png)"
  expect_eq "$case: the pango: drawing itself" \
    "$(compare -metric AE script.png pango.png null: 2>&1)/$(identify -format '%wx%h' script.png)" \
    "0/$(identify -format '%wx%h' pango.png)"
  convert -background none -fill '#102030' -font "$(im_font_of report.txt)" -size 400x250 \
    "$(reader_text label "$text")" -trim label.png 2>/dev/null
  echo "     ($case: $shapes shapes; label: alone draws $(shape_count label.png))"
done <<'EOF_TEXTS'
four scripts|DejaVu Sans|مرحبا שלום Ελληνικά 你好
Hebrew only|DejaVu Sans|שלום עולם
Arabic only|DejaVu Sans|مرحبا بالعالم
Arabic in an Arabic face|KacstOne|مرحبا
Chinese in a Latin face|DejaVu Serif|你好 Tazra
markup and escapes stay text|DejaVu Sans|<b>שלום</b> &amp; %w \n
EOF_TEXTS
# the check above must be able to fail: label: loses the Chinese and the
# joined Arabic letters
base --font "DejaVu Sans" -o four.png "مرحبا שלום Ελληνικά 你好" >report.txt 2>&1
convert -background none -fill black -font DejaVu-Sans -size 400x250 "label:مرحبا שלום Ελληνικά 你好" -trim label.png
expect_true "label: alone would show fewer shapes" [ "$(shape_count label.png)" -lt "$(shape_count four.png)" ]

# with the effects: the same size fitting, 3D and shadow on the pango: text
"$R" --size 300x100 -o effects.png "שלום 你好" >report.txt 2>&1
expect_eq "effects on a pango: text: made" "$?" 0
read -r ew eh <<<"$(identify -format '%w %h' effects.png)"
expect_true "effects on a pango: text: the fitted text keeps within the size, with the shadow's margin" \
  [ "$ew" -le 320 ] && [ "$eh" -le 120 ] && [ "$ew" -ge 200 ]

# ---- characters no font has; the header row ----------------------------------
if [ -z "$(fc-list ':charset=13000' file)" ]; then
  base -o missing.png "a 𓀀 b" >report.txt 2>err.txt
  expect_eq "a character no font has: no logo, and the character named" \
    "$?/$(cat err.txt)/$(test -e missing.png && echo made)" \
    "1/tazra-render: no installed font has the character '𓀀' (U+13000)/"
fi
base --font "> Generic Font Names <" -o header.png Tazra >report.txt 2>err.txt
expect_eq "the header row: no logo, and why" "$?/$(cat err.txt)/$(test -e header.png && echo made)" \
  "1/tazra-render: no font is picked: the list's header row is no font/"
finish
