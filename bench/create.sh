#!/bin/sh
# create.sh SOUND STAGE_DIR FONT TEXT SIZE FONT_COLOR COLOR_3D SHADOW_COLOR COMPOSE OFFSET
# The command lines that one Create with 3D and shadow runs before its logo
# is shown, as a plain shell script runs them: the opening sound (SOUND 1:
# Tazra found mpg123 at start-up), the base text image, 3D, the shadow, the result
# link and the size report. Run it from the repository's root (the sound is
# data/open.mp3). bench/run times it against a Create clicked in the window.
set -u
sound=$1
shift
stage=$1 font=$2 text=$3 size=$4 fill=$5 c3d=$6 shadow=$7 compose=$8 offset=$9
mkdir -p "$stage"
[ "$sound" = 1 ] && timeout -k 1 10 mpg123 data/open.mp3 >/dev/null 2>&1 &
out=$(convert -depth 32 -interline-spacing -25 -background none -fill "$fill" -font "$font" -size "$size" \
  "label:$text" -trim "PNG64:$stage/tst.png" 2>&1)
convert -depth 32 "$stage/tst.png" -matte \( +clone -channel A -separate +channel -negate -bordercolor black \
  -border 5 -blur 0x2 -shade 120x30 -normalize -blur 0x1 -fill "$c3d" -tint 100 \) -gravity center \
  -compose "$compose" -composite -trim "PNG64:$stage/3d-tst.png"
convert -depth 32 "$stage/3d-tst.png" \( +clone -background "$shadow" -shadow "80x4$offset" \) +swap \
  -background none -layers merge +repage -trim "PNG64:$stage/shadow-3d-tst.png"
link=$(ln -sf -- "$stage/shadow-3d-tst.png" "$stage/tazra.png" 2>&1)
size=$(file -L "$stage/tazra.png" | cut -d',' -f2)
[ -z "$out" ] && [ -z "$link" ] && [ -n "$size" ]
