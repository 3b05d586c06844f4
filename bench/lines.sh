#!/bin/bash
# lines.sh [-s SEED] COUNT TAZRA_RENDER - prints COUNT save-log lines of
# varied logos, the same ones for the same SEED (default 1) on every run:
# what the batch benchmarks give tazra-render and their floors alike.
#
# The lines mix what a batch meets: twelve font families (picked by name
# from the ones tazra-render lists, the first twelve of `preferred` found,
# then whatever else it lists when fewer are there), ten image sizes from
# 48x48 to 800x800, every compose method, light arrow and extra effect
# (each taken in turn, so that a run of one cycle's length holds all),
# 3D, shadow and Extra each on in about four lines of five, random
# colours, and texts of a few words (at most nine characters on a logo
# less than 100 pixels wide, which tazra-render refuses to draw smaller
# than legible). The choices' names come from the program: its --list-fonts,
# --list-compose and --list-effects, and the light arrows from the rows of
# pipeline/choices.def. Each line's file is logo-N.png.
#
# The numbers come from a Park-Miller generator written here (awk's own
# rand differs between awks), so the lines depend on SEED alone.
set -u
here=$(cd "$(dirname "$0")" && pwd)
seed=1
while getopts s: opt; do
  case $opt in
  s) seed=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# = 2 ] || { echo "usage: lines.sh [-s SEED] COUNT TAZRA_RENDER" >&2; exit 2; }
count=$1 R=$2
[ -x "$R" ] || { echo "lines.sh: no program at $R" >&2; exit 2; }

preferred=("DejaVu Sans" "DejaVu Serif" "DejaVu Sans Mono" "Nimbus Sans" "Nimbus Roman" "Nimbus Mono PS"
  "Nimbus Sans Narrow" "URW Bookman" "URW Gothic" "C059" "P052" "Z003" "Liberation Sans" "Liberation Serif"
  "Noto Sans" "Noto Serif" "FreeSans" "FreeSerif")
sizes="48x48 96x64 160x90 200x200 320x180 400x250 480x320 640x400 720x540 800x800"
texts="Tazra|Logo|Night Sky|Summer Sale|Hello World|Open 24/7|Bakery|Quiz 42|Rock & Roll|Café|Deep Blue|Go!"

mapfile -t installed < <("$R" --list-fonts) || exit 2
mapfile -t composes < <("$R" --list-compose) || exit 2
mapfile -t effects < <("$R" --list-effects) || exit 2
mapfile -t lights < <(sed -n 's/^APP_LIGHT("\([^"]*\)".*/\1/p' "$here/../pipeline/choices.def")
[ "${#installed[@]}" -gt 0 ] && [ "${#composes[@]}" -gt 0 ] && [ "${#effects[@]}" -gt 0 ] && [ "${#lights[@]}" -gt 0 ] ||
  { echo "lines.sh: tazra-render lists no fonts, compose methods or effects, or choices.def no lights" >&2; exit 2; }

fonts=()
is_in() { local want=$1 f; shift; for f; do [ "$f" = "$want" ] && return 0; done; return 1; }
for f in "${preferred[@]}"; do
  [ "${#fonts[@]}" -lt 12 ] && is_in "$f" "${installed[@]}" && fonts+=("$f")
done
for f in "${installed[@]}"; do
  [ "${#fonts[@]}" -lt 12 ] && ! is_in "$f" "${fonts[@]}" && fonts+=("$f")
done

join() { local IFS='|'; echo "$*"; }
awk -v n="$count" -v seed="$seed" -v sizes="$sizes" -v texts="$texts" \
  -v fonts="$(join "${fonts[@]}")" -v composes="$(join "${composes[@]}")" \
  -v effects="$(join "${effects[@]}")" -v lights="$(join "${lights[@]}")" '
  function rnd(k) { x = (x * 16807) % 2147483647; return int(x / 2147483647 * k) }
  function colour() { return sprintf("#%02X%02X%02X", rnd(256), rnd(256), rnd(256)) }
  BEGIN {
    x = seed % 2147483646 + 1
    ns = split(sizes, size, " "); nt = split(texts, text, "|"); nf = split(fonts, font, "|")
    nc = split(composes, compose, "|"); ne = split(effects, effect, "|"); nl = split(lights, light, "|")
    for (i = 1; i <= n; i++) {
      three = rnd(5) < 4; shadow = rnd(5) < 4; extra = rnd(5) < 4
      sz = size[1 + rnd(ns)]; t = text[1 + rnd(nt)]
      while (sz + 0 < 100 && length(t) > 9) t = text[1 + rnd(nt)] # what a small logo can hold
      printf "logo-%d.png|Requested size: %s (Image size: 1 x 1)|Text: %s|Font: %s", i, sz, t, font[1 + rnd(nf)]
      printf "|Color base: %s|3d flag: %d|Color 3d: %s|Light: %s", colour(), three, colour(), light[1 + (i - 1) % nl]
      printf "|Shadow flag: %d|Color shadow: %s|Shadow effect: %s", shadow, colour(), compose[1 + (i - 1) % nc]
      printf "|Extra flag: %d|Extra effect: %s\n", extra, effect[1 + (i - 1) % ne]
    }
  }'
