#!/bin/bash
# batch.sh [-l LINES] [-j JOBS] [-r ROUNDS] [-t TARGET] TAZRA_RENDER - a
# batch of LINES save-log lines (default 200) of default logos (3D and
# shadow, each its own text) made by `tazra-render --from-log - --jobs
# JOBS` (default: as many as this machine has cores) against its floor: the
# one convert of each line (lib.sh's floor_command) run under `xargs -P
# JOBS`, as many at once. ROUNDS interleaved rounds of each (default 7).
#
# The floor's commands are the program's one command of the first line with
# its text and its output made each line's: the texts are "Logo N", which
# reach the command as they are, and every logo of both sides is checked
# (the same pixels under the same name) before a figure is given. Prints
# the per-round times and the figure (lib.sh's compare_rounds), the target
# a ratio of at most TARGET (default 1.00).
# Exit status 0 when the target is met, 1 when it is not, 2 when there is
# no figure.
# shellcheck disable=SC2154 # the took_ arrays are set by lib.sh's interleave
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
lines=200 jobs=$(nproc) rounds=7 target=1.00
while getopts l:j:r:t: opt; do
  case $opt in
  l) lines=$OPTARG ;;
  j) jobs=$OPTARG ;;
  r) rounds=$OPTARG ;;
  t) target=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
R=${1:-$here/../build/tazra-render}
need_program batch.sh "$R"
bench_work batch

log_line() {
  printf 'tazra_%d.png|Requested size: 400x250 (Image size: 1 x 1)|Text: Logo %d|Font: DejaVu Sans' "$1" "$1"
  printf '|Color base: #000000|3d flag: 1|Color 3d: #000000|Light: ←|Shadow flag: 1|Color shadow: #000000'
  printf '|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left\n'
}
for ((i = 1; i <= lines; i++)); do log_line "$i"; done >"$work/batch.log"

mkdir "$work/program" "$work/floor"
floor_command "$R" "$work/floor/tazra_1.png" --from-log "$(log_line 1)" ||
  { echo "batch.sh: no floor command for a log line" >&2; exit 2; }
one=$floor
count() { local text=$1 word=$2 n=0; while [[ $text == *"$word"* ]]; do text=${text#*"$word"}; n=$((n + 1)); done; echo $n; }
[ "$(count "$one" "'label:Logo 1'")" = 1 ] && [ "$(count "$one" "/floor/tazra_1.png'")" = 1 ] ||
  { echo "batch.sh: the floor command does not name the text and the output once each: $one" >&2; exit 2; }
for ((i = 1; i <= lines; i++)); do
  c=${one/"'label:Logo 1'"/"'label:Logo $i'"}
  printf '%s\0' "${c/"/floor/tazra_1.png'"/"/floor/tazra_$i.png'"}"
done >"$work/floor.cmds"

side_program() {
  rm -f "$work"/program/*.png
  timed "$R" --from-log - --jobs "$jobs" -o "$work/program" <"$work/batch.log" >/dev/null 2>"$work/err" ||
    { echo "batch.sh: the batch failed: $(head -n 3 "$work/err")" >&2; return 1; }
}
side_floor() {
  rm -f "$work"/floor/*.png
  timed xargs -0 -P "$jobs" -n 1 sh -c <"$work/floor.cmds" >/dev/null 2>"$work/err" ||
    { echo "batch.sh: the floor failed: $(head -n 3 "$work/err")" >&2; return 1; }
}
signatures() { (cd "$1" && identify -format '%f %#\n' ./*.png | sort); }
same() {
  local n
  n=$(signatures "$work/program" | grep -c .)
  [ "$n" = "$lines" ] && [ "$(signatures "$work/program")" = "$(signatures "$work/floor")" ] ||
    { echo "batch.sh: the batch and its floor made different logos ($n of $lines logos): no figure" >&2; exit 2; }
}

interleave 1 program floor || exit 2
same
interleave "$rounds" program floor || exit 2
same

name="tazra-render, $lines lines, --jobs $jobs"
rounds_line "$name, tazra-render, ms" "${took_program[@]}"
rounds_line "$name, xargs -P $jobs of the one command, ms" "${took_floor[@]}"
compare_rounds "$name" ms "$target" took_program took_floor
