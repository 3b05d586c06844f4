#!/bin/bash
# render.sh [-r ROUNDS] [-t TARGET] [-n NAME] TAZRA_RENDER [SETTING...] TEXT
# One logo made by tazra-render against its floor: the one convert that
# makes the same pixels (lib.sh's floor_command: the program's own one
# command for these settings, base image, effects and all), in interleaved
# rounds of this run, ROUNDS of each (default 15). Without settings it is
# the default logo (3D and shadow); bench/run runs it at 48x48, at the
# default size and at 800x800.
#
# Both are timed from this shell's clock around the process: tazra-render
# with its whole run (choosing the face, the commands, writing the file and
# its report), the floor as `sh -c` of its one command line, then a sync of
# its output and their directory: the same durability as the program's,
# which has its file on disk before it reports it. They must make
# the same pixels (AE 0), checked before the rounds and after them, or no
# figure is given. Prints the per-round times and the figure (lib.sh's
# compare_rounds): the median of the per-round ratios, their spread, and
# whether it is at most TARGET (default 1.10).
# Exit status 0 when the target is met, 1 when it is not, 2 when there is
# no figure.
# shellcheck disable=SC2154 # the took_ arrays are set by lib.sh's interleave
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
rounds=15 target=1.10 name="tazra-render, default logo"
while getopts r:t:n: opt; do
  case $opt in
  r) rounds=$OPTARG ;;
  t) target=$OPTARG ;;
  n) name=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: render.sh [-r ROUNDS] [-t TARGET] [-n NAME] TAZRA_RENDER [SETTING...] TEXT" >&2; exit 2; }
R=$1
shift
[ $# -ge 1 ] || set -- Tazra
settings=("$@")
need_program render.sh "$R"
command -v convert >/dev/null || { echo "render.sh: ImageMagick's convert is missing" >&2; exit 2; }
command -v sync >/dev/null || { echo "render.sh: sync is missing" >&2; exit 2; }
bench_work render

floor_command "$R" "$work/floor.png" "${settings[@]}" || { echo "render.sh: no floor command for ${settings[*]}" >&2; exit 2; }
side_program() { timed "$R" "${settings[@]}" -o "$work/program.png" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; return 1; }; }
floor_durable() { sh -c "$floor" && sync -- "$work/floor.png" "$work"; }
side_floor() { timed floor_durable >"$work/said" 2>&1 || { cat "$work/said" >&2; return 1; }; }
same() {
  same_pixels "$work/program.png" "$work/floor.png" ||
    { echo "render.sh: tazra-render and its floor made different logos ($1): no figure" >&2; exit 2; }
}

# once each first, to warm the caches and to see that the floor is one
interleave 1 program floor || { echo "render.sh: a run failed" >&2; exit 2; }
same "before the rounds"
interleave "$rounds" program floor || { echo "render.sh: a run failed" >&2; exit 2; }
same "after the rounds"

echo "  floor ($floor_source): $floor" | cut -c1-240
rounds_line "$name, tazra-render, ms" "${took_program[@]}"
rounds_line "$name, floor, ms" "${took_floor[@]}"
compare_rounds "$name" ms "$target" took_program took_floor
