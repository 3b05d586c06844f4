#!/bin/bash
# batch.sh [TAZRA_RENDER [LINES [JOBS]]] - a batch of LINES save-log lines
# (default 200) of default logos (3D and shadow, each its own text) made by
# tazra-render --from-log - with --jobs 1 and with --jobs JOBS (default 8),
# in this run. Prints one figure line: the time of each, their ratio and
# the machine's cores; the target is a ratio of at most 0.75 on a machine
# of two cores or more (no target on one core). Both batches must give the
# same files with the same pixels, the same report and the same status,
# or the figure means nothing.
# Exit status 0 when the target is met, 1 when it is not, 2 on a setup error.
set -u
here=$(cd "$(dirname "$0")" && pwd)
R=${1:-$here/../build/tazra-render}
lines=${2:-200}
jobs=${3:-8}
. "$here/lib.sh"
bench_work batch "$R"

for ((i = 1; i <= lines; i++)); do
  printf 'tazra_%d.png|Requested size: 400x250 (Image size: 1 x 1)|Text: Logo %d|Font: DejaVu Sans' "$i" "$i"
  printf '|Color base: #000000|3d flag: 1|Color 3d: #000000|Light: ←|Shadow flag: 1|Color shadow: #000000'
  printf '|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left\n'
done >"$work/batch.log"

for n in 1 "$jobs"; do
  mkdir "$work/out$n"
  t0=$(now)
  "$R" --from-log - --jobs "$n" -o "$work/out$n" <"$work/batch.log" >"$work/report$n.txt" 2>"$work/err$n.txt"
  echo $? >"$work/status$n.txt"
  echo $(($(now) - t0)) >"$work/time$n.txt"
done

signatures() { (cd "$1" && identify -format '%f %#\n' ./*.png); }
[ "$(cat "$work/status1.txt")" = 0 ] || { echo "batch.sh: the batch failed: $(head -3 "$work/err1.txt")" >&2; exit 2; }
if [ "$(cat "$work/status$jobs.txt")" != 0 ] || [ "$(signatures "$work/out1")" != "$(signatures "$work/out$jobs")" ] ||
  [ "$(sed "s|$work/out1|OUT|" "$work/report1.txt")" != "$(sed "s|$work/out$jobs|OUT|" "$work/report$jobs.txt")" ]; then
  echo "batch.sh: --jobs 1 and --jobs $jobs made different logos or reports" >&2
  exit 2
fi

cores=$(nproc)
awk -v one="$(cat "$work/time1.txt")" -v many="$(cat "$work/time$jobs.txt")" -v n="$lines" -v j="$jobs" -v c="$cores" 'BEGIN {
  r = many / one
  met = (c < 2) || (r <= 0.75)
  printf "batch: %d lines: --jobs 1 %.1f s, --jobs %d %.1f s, ratio %.3f on %d cores (target <= 0.75: %s)\n",
    n, one / 1e9, j, many / 1e9, r, c, (c < 2) ? "none on one core" : met ? "met" : "missed"
  exit met ? 0 : 1
}'
