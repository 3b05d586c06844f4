#!/bin/sh
# startup.sh STAGE_DIR - the external commands of Tazra's start-up, as a
# plain shell script runs them: the two "which" checks, ImageMagick's font
# listing, the link of the start image and the fontconfig family listing.
# Run it from the repository's root (it links data/tazra.png). bench/run
# times it as part of the start-up baseline.
set -u
stage=$1
mkdir -p "$stage"
mpg123=$(which mpg123)
convert=$(which convert)
fonts=$(convert -list font| grep "Font:"|cut -d' ' -f4 | sort | uniq | tr '\n' '|')
link=$(ln -sf -- "$(pwd)/data/tazra.png" "$stage/tazra.png" 2>&1)
families=$(fc-list : family | cut -d',' -f1 | sort | uniq)
[ -n "$convert" ] && [ -n "$fonts" ] && [ -z "$link" ] && [ -n "$families" ]
