#!/bin/bash
# sheet.sh [TAZRA_RENDER [ROUNDS]] - the effects sheet of a short text
# (tazra-render --sheet effects, the default logo otherwise: 20 variants)
# made with --jobs 1 and with all cores (the default: every variant at
# once, the cores shared among them), against the baseline of one
# Create of the slowest effect (tazra-render --extra EFFECT for each of the
# twenty, the slowest median taken), in this run, ROUNDS times each
# (default 3), interleaved. Prints one figure line: the medians, and the
# ratio of the sheet with all cores to the slowest Create; the target is a
# ratio of at most 2 (the whole sheet in the time of two logos).
# Exit status 0 when the target is met, 1 when it is not, 2 on a setup error.
set -u
here=$(cd "$(dirname "$0")" && pwd)
R=${1:-$here/../build/tazra-render}
rounds=${2:-3}
. "$here/lib.sh"
bench_work sheet "$R"
text=Tazra
cores=$(nproc)

# ms COMMAND...: runs it quietly and prints its time in ms; fails with it
ms() {
  local t0
  t0=$(now)
  "$@" >/dev/null 2>"$work/err" || { echo "sheet.sh: $* failed: $(head -2 "$work/err")" >&2; return 1; }
  echo $((($(now) - t0) / 1000000))
}

mapfile -t effects < <("$R" --list-effects)
[ "${#effects[@]}" -gt 0 ] || { echo "sheet.sh: tazra-render lists no effects" >&2; exit 2; }
ms "$R" --sheet effects "$text" -o "$work/warm.png" >/dev/null || exit 2
declare -A create
one=() all=()
for ((r = 0; r < rounds; r++)); do
  one+=("$(ms "$R" --sheet effects --jobs 1 "$text" -o "$work/one.png")") || exit 2
  all+=("$(ms "$R" --sheet effects "$text" -o "$work/all.png")") || exit 2
  for e in "${effects[@]}"; do
    create[$e]+=" $(ms "$R" --extra "$e" "$text" -o "$work/single.png")" || exit 2
  done
done
cmp -s <(identify -format '%#' "$work/one.png") <(identify -format '%#' "$work/all.png") ||
  { echo "sheet.sh: --jobs 1 and all cores made different sheets" >&2; exit 2; }

slowest=0 slowest_name=
for e in "${effects[@]}"; do
  # shellcheck disable=SC2086
  m=$(median ${create[$e]})
  if awk -v m="$m" -v s="$slowest" 'BEGIN { exit !(m > s) }'; then slowest=$m slowest_name=$e; fi
done
awk -v one="$(median "${one[@]}")" -v all="$(median "${all[@]}")" -v s="$slowest" -v name="$slowest_name" -v c="$cores" 'BEGIN {
  r = all / s
  printf "sheet: 20 effects: --jobs 1 %.0f ms, all %d cores %.0f ms; slowest Create (%s) %.0f ms; ratio %.2f (target <= 2: %s)\n",
    one, c, all, name, s, r, (r <= 2) ? "met" : "missed"
  exit (r <= 2) ? 0 : 1
}'
