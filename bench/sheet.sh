#!/bin/bash
# sheet.sh [-r ROUNDS] [-t TARGET] TAZRA_RENDER - the effects sheet of a
# short text (`tazra-render --sheet effects`, the default logo otherwise:
# every extra effect, with all cores, the default) against its floor: the
# sheet's logos, each its one command (`tazra-render --print-commands --one
# --extra EFFECT`; Reflection's are two, run one after the other), all at
# once, as many as there are effects, then a sync of their files and their
# directory (the sheet is on disk before the program reports it). ROUNDS
# interleaved rounds (default 15).
#
# The floor draws the logos alone: the sheet also puts each on its cell,
# lays out the rows with their labels and writes the sheet, which is what
# the target allows for. Its cells must be the same pictures as the
# floor's logos: before the rounds and after them, a sheet on white (so
# that the check needs no copy of the sheet's checkerboard) is cut into its
# cells, and each must have the same pixels (AE 0) as the floor's logo put
# on white the way a cell is (scaled down into the cell when larger,
# centred) and written as the sheet is (8-bit RGB, by the PNG writer's own
# reduction, which rounds otherwise than -depth 8), or no figure is given.
# Prints the per-round times and the figure (lib.sh's compare_rounds), the
# target a ratio of at most TARGET (default 1.30).
# Exit status 0 when the target is met, 1 when it is not, 2 when there is
# no figure.
# shellcheck disable=SC2154 # the took_ arrays are set by lib.sh's interleave
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
rounds=15 target=1.30
while getopts r:t: opt; do
  case $opt in
  r) rounds=$OPTARG ;;
  t) target=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
R=${1:-$here/../build/tazra-render}
need_program sheet.sh "$R"
bench_work sheet
text=Tazra
cell=400x250 # the default size, each cell's

mapfile -t effects < <("$R" --list-effects)
[ "${#effects[@]}" -gt 0 ] || { echo "sheet.sh: tazra-render lists no effects" >&2; exit 2; }
mkdir "$work/floor" "$work/stage" "$work/cells"
for i in "${!effects[@]}"; do
  one_parts "$R" "$work/floor/$i.png" "$work/stage/$i" --extra "${effects[i]}" "$text" ||
    { echo "sheet.sh: no one command for ${effects[i]}" >&2; exit 2; }
  printf 'convert %s %s%s\n' "$one_ops" "$one_out" "${one_after:+ && $one_after}" >"$work/floor-$i.sh"
done

side_sheet() {
  timed "$R" --sheet effects "$text" -o "$work/sheet.png" >/dev/null 2>"$work/err" ||
    { echo "sheet.sh: the sheet failed: $(head -n 2 "$work/err")" >&2; return 1; }
}
draw_all() {
  local i pids=() status=0 p
  for i in "${!effects[@]}"; do
    sh "$work/floor-$i.sh" >/dev/null 2>>"$work/err" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  [ "$status" = 0 ] && sync -- "$work"/floor/*.png "$work/floor"
  return $status
}
side_logos() {
  rm -f "$work"/floor/*.png "$work"/stage/*/*.png
  : >"$work/err"
  timed draw_all || { echo "sheet.sh: the logos failed: $(head -n 2 "$work/err")" >&2; return 1; }
}
# every cell of a sheet on white against the floor's logo on white
same() {
  "$R" --sheet effects --sheet-background white "$text" -o "$work/white.png" >/dev/null 2>"$work/err" ||
    { echo "sheet.sh: the sheet on white failed: $(head -n 2 "$work/err")" >&2; exit 2; }
  local w h cw=${cell%x*} ch=${cell#*x} columns rows tile_h i x y
  read -r w h < <(identify -format '%w %h\n' "$work/white.png")
  columns=$((w / (cw + 16))) # the gap, 8 pixels, on every side
  rows=$(((${#effects[@]} + columns - 1) / columns))
  tile_h=$((h / rows))
  for i in "${!effects[@]}"; do
    x=$((i % columns * (cw + 16) + 8)) y=$((i / columns * tile_h + 8))
    convert "$work/white.png" -crop "${cell}+$x+$y" +repage -depth 8 "$work/cells/sheet-$i.png" &&
      convert -size "$cell" xc:white \( "$work/floor/$i.png" +repage -resize "$cell>" \) -gravity center \
        -composite -define png:bit-depth=8 -define png:color-type=2 "PNG:$work/cells/floor-$i.png" ||
      { echo "sheet.sh: the cell of ${effects[i]} could not be cut" >&2; exit 2; }
    same_pixels "$work/cells/sheet-$i.png" "$work/cells/floor-$i.png" ||
      { echo "sheet.sh: the sheet's cell of ${effects[i]} is not its logo: no figure" >&2; exit 2; }
  done
}

interleave 1 sheet logos || exit 2 # warm
same
interleave "$rounds" sheet logos || exit 2
same

name="effects sheet (${#effects[@]}), all cores"
rounds_line "effects sheet, ms" "${took_sheet[@]}"
rounds_line "its ${#effects[@]} logos' one commands at once, ms" "${took_logos[@]}"
compare_rounds "$name (vs its logos at once)" ms "$target" took_sheet took_logos
