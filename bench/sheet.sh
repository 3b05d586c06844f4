#!/bin/bash
# sheet.sh [-r ROUNDS] [-t TARGET] TAZRA_RENDER - the effects sheet of a
# short text (`tazra-render --sheet effects`, the default logo otherwise:
# every extra effect, with all cores, the default) against one Create of
# the slowest effect: `tazra-render --extra EFFECT` for each of them in
# every round, interleaved with the sheet, ROUNDS rounds (default 5). The
# slowest effect is the one of the highest median; the floor of a round is
# its time in that round.
# Prints the per-round times and the figure (lib.sh's compare_rounds), the
# target a ratio of at most TARGET (default 2.5: the whole sheet in the
# time of two and a half logos).
# Exit status 0 when the target is met, 1 when it is not, 2 when there is
# no figure.
# shellcheck disable=SC2154 # the took_ arrays are set by lib.sh's interleave
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
rounds=5 target=2.5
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

run() { timed "$@" >/dev/null 2>"$work/err" || { echo "sheet.sh: $* failed: $(head -n 2 "$work/err")" >&2; return 1; }; }
mapfile -t effects < <("$R" --list-effects)
[ "${#effects[@]}" -gt 0 ] || { echo "sheet.sh: tazra-render lists no effects" >&2; exit 2; }
side_sheet() { run "$R" --sheet effects "$text" -o "$work/sheet.png"; }
# the effects one after the other, each timed; $took is their sum
declare -A create
side_creates() {
  local e sum=0
  for e in "${effects[@]}"; do
    run "$R" --extra "$e" "$text" -o "$work/single.png" || return 1
    create[$e]+=" $took"
    sum=$(awk -v a="$sum" -v b="$took" 'BEGIN { print a + b }')
  done
  took=$sum
}
interleave 1 sheet || exit 2 # warm
interleave "$rounds" sheet creates || exit 2

slowest=0 slowest_name=
for e in "${effects[@]}"; do
  # shellcheck disable=SC2086
  m=$(median ${create[$e]})
  if awk -v m="$m" -v s="$slowest" 'BEGIN { exit !(m > s) }'; then slowest=$m slowest_name=$e; fi
done
# shellcheck disable=SC2206
took_slowest=(${create[$slowest_name]})
name="effects sheet (${#effects[@]}), all cores / slowest Create ($slowest_name)"
rounds_line "effects sheet, ms" "${took_sheet[@]}"
rounds_line "one Create of $slowest_name, ms" "${took_slowest[@]}"
compare_rounds "$name" ms "$target" took_sheet took_slowest
