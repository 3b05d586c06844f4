# scripts.sh - what the tests of texts in any script share: a text as
# ImageMagick's label: and pango: readers read it literally, the pango:
# drawing that a logo's base image must equal, and the count of separate
# glyph shapes in an image. Source it; needs bash and ImageMagick.

# reader_text READER TEXT: "READER:" and TEXT with the readers' escapes
# made literal (a backslash and a percent sign doubled, "&" as an entity,
# a leading "@" and a closing "]" behind a backslash).
reader_text() {
  local t=$2
  t=${t//\\/\\\\}
  t=${t//%/%%}
  t=${t//&/&amp;}
  [ "${t:0:1}" = @ ] && t="\\$t"
  case $t in *']') t="${t%]}\\]" ;; esac
  printf '%s:%s' "$1" "$t"
}

# pango_drawing TEXT FAMILY COLOR WxH FILE: TEXT drawn by the pango: reader
# in FAMILY, its layout fitted into WxH as label: fits a text (measured at
# 100 points and scaled), trimmed inside a transparent border (-trim takes
# the corners for the background), written as the stages are (16-bit RGBA).
# The measure goes to fd:1, written at once, as the program reads it: a
# convert that drew through pango: may abort at its exit (it unloads Pango
# while Pango's font-matching thread still runs), before it would flush
# info:'s standard output; what it wrote before that stands.
pango_drawing() {
  local text=$1 family=$2 color=$3 size=$4 file=$5 w h pt
  pango_() { convert -depth 32 -background none -fill "$color" -font "$family" -pointsize "$1" \
    -define pango:markup=false "$(reader_text pango "$text")" "${@:2}"; }
  read -r w h <<<"$(pango_ 100 -format '%w %h\n' info:fd:1 2>/dev/null | head -n 1)"
  pt=$(awk -v w="$w" -v h="$h" -v W="${size%x*}" -v H="${size#*x}" \
    'BEGIN { s = W / w; if (H / h < s) s = H / h; printf "%.2f", 100 * s }')
  pango_ "$pt" -resize "$size>" -bordercolor none -border 1 -trim +repage "PNG64:$file"
}

# shape_count FILE: the separate dark shapes of an image laid on white
# (8-connected components of its ink).
shape_count() {
  convert "$1" -background white -alpha remove -alpha off -colorspace gray -threshold 50% -negate \
    -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    grep -c 'gray(255)'
}
