#!/bin/bash
# render.sh [TAZRA_RENDER [ROUNDS]] - the default logo (3D, shadow, no
# extra) made by tazra-render and by a plain shell script that runs the
# same command lines, in turn, ROUNDS times each (default 10), in this run.
# Prints one figure line: the median time of each and their ratio; the
# target is a ratio of at most 0.60: the script runs one convert per stage,
# each reading the stage before it back from its PNG, and tazra-render does
# the same work in one.
# Exit status 0 when the target is met, 1 when it is not, 2 on a setup error.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
R=${1:-$here/../build/tazra-render}
rounds=${2:-10}
[ -x "$R" ] || { echo "render.sh: no tazra-render at $R (build it first)" >&2; exit 2; }
command -v convert >/dev/null || { echo "render.sh: ImageMagick's convert is missing" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tazra-bench.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
text=Tazra

# The command lines tazra-render runs for the default logo, one after the
# other, as a script would write them: the ImageMagick check, the font
# listing, fontconfig's family list, the family's face and its characters, the base
# image, 3D, shadow of 3D (each stage its own convert, read back from its
# PNG), the result link, the size report, the real path and the copy
# through a temporary file.
script() {
  out=$1
  command -v convert >/dev/null
  stage=$(mktemp -d "$TMPDIR/tazra-script-XXXXXX")
  # the font listing with the glyph files, fontconfig's face of the family,
  # its characters, and the ImageMagick font drawn from that face
  fonts=$(convert -list font | awk '$1 == "Font:" { if (name != "") print name "|"; name = $2 } $1 == "glyphs:" && name != "" { sub(/^[ \t]*glyphs:[ \t]*/, ""); print name "|" $0; name = "" } END { if (name != "") print name "|" }' | sort -s -t'|' -k1,1 | uniq)
  families=$(fc-list : family | cut -d',' -f1 | sort | uniq)
  face=$(fc-match -f '%{file}\n%{postscriptname}\n%{family}\n' 'DejaVu Sans:weight=80:slant=0:width=100' 2>/dev/null | head -n 1)
  fc-query -i 0 -f '%{charset}' "$face" >/dev/null 2>&1
  font=$(printf '%s\n' "$fonts" | awk -F'|' -v f="$face" '$2 == f { print $1; exit }')
  echo
  echo --------------------------------------------------
  echo "GTK font name:  DejaVu Sans"
  echo "IM font name:   $font"
  echo "Font color:     #000000"
  echo "3Dcolor:        #000000"
  echo "Shadow color:   #000000"
  convert -depth 32 -interline-spacing -25 -background none -fill '#000000' -font "$font" -size '400x250' \
    "label:$text" -trim "PNG64:$stage/tst.png" 2>&1
  convert -depth 32 "$stage/tst.png" -matte \( +clone -channel A -separate +channel -negate -bordercolor black \
    -border 5 -blur 0x2 -shade 120x30 -normalize -blur 0x1 -fill '#000000' -tint 100 \) -gravity center \
    -compose 'atop' -composite -trim "PNG64:$stage/3d-tst.png"
  convert -depth 32 "$stage/3d-tst.png" \( +clone -background '#000000' -shadow '80x4-4+0' \) +swap \
    -background none -layers merge +repage -trim "PNG64:$stage/shadow-3d-tst.png"
  ln -sf -- "$stage/shadow-3d-tst.png" "$stage/tazra.png" 2>&1
  echo "Image size:     $(file -L "$stage/tazra.png" | cut -d',' -f2)"
  echo --------------------------------------------------
  src=$(readlink -f -- "$stage/tazra.png" 2>&1)
  cp -- "$src" "$out.tmp" && mv -- "$out.tmp" "$out"
  rm -rf "$stage"
}

tool_times=()
script_times=()
for ((i = 0; i < rounds; i++)); do
  # alternate which goes first, so that neither always meets warm caches
  for side in $([ $((i % 2)) = 0 ] && echo tool script || echo script tool); do
    t0=$(now)
    if [ "$side" = tool ]; then
      "$R" -o "$work/tool.png" "$text" >/dev/null || { echo "render.sh: tazra-render failed" >&2; exit 2; }
      tool_times+=($(($(now) - t0)))
    else
      script "$work/script.png" >/dev/null
      script_times+=($(($(now) - t0)))
    fi
  done
done

# both made the same logo, or the comparison means nothing
if [ "$(compare -metric AE "$work/tool.png" "$work/script.png" null: 2>&1)" != 0 ]; then
  echo "render.sh: tazra-render and the script made different logos" >&2
  exit 2
fi

tool=$(median "${tool_times[@]}")
plain=$(median "${script_times[@]}")
awk -v t="$tool" -v s="$plain" -v n="$rounds" 'BEGIN {
  r = t / s
  printf "render: default logo, median of %d rounds: tazra-render %.1f ms, shell script %.1f ms, ratio %.3f (target <= 0.60: %s)\n",
    n, t / 1e6, s / 1e6, r, (r <= 0.60) ? "met" : "missed"
  exit (r <= 0.60) ? 0 : 1
}'
