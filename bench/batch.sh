#!/bin/bash
# batch.sh [-l LINES] [-j JOBS] [-g GROUP] [-s SEED] [-r ROUNDS] [-t TARGET] TAZRA_RENDER
# A batch of LINES varied save-log lines (default 200; bench/lines.sh, of
# SEED) made by `tazra-render --from-log - --jobs JOBS` (default: as many
# as this machine has cores) against its floor: the same ImageMagick
# commands, each logo's one command (`tazra-render --print-commands
# --one`), grouped into converts as the program's batch workers group
# them (lib.sh's group_command), then a sync of the outputs and their
# directory, which is the durability that tazra-render gives (each file is
# on disk before it reports it).
#
#   JOBS > 1  the lines in JOBS converts, run at once, shared so that
#             each convert has about as many pixels to make
#   JOBS = 1  the lines in converts of GROUP (default 8), one after
#             another in one shell
#
# A logo whose one command is two (Reflection reads the stage its first
# command writes) has its first in the group and the rest after the group's
# convert, in the same shell. ROUNDS interleaved rounds of each (default
# 7). Every logo of both sides is checked (the same pixels under the same
# name) before a figure is given, after the first round and after the
# last. Prints the per-round times and the figure (lib.sh's
# compare_rounds), the target a ratio of at most TARGET (default 1.00).
# Exit status 0 when the target is met, 1 when it is not, 2 when there is
# no figure.
# shellcheck disable=SC2154 # the took_ arrays are set by lib.sh's interleave
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
lines=200 jobs=$(nproc) group=8 seed=1 rounds=7 target=1.00
while getopts l:j:g:s:r:t: opt; do
  case $opt in
  l) lines=$OPTARG ;;
  j) jobs=$OPTARG ;;
  g) group=$OPTARG ;;
  s) seed=$OPTARG ;;
  r) rounds=$OPTARG ;;
  t) target=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
R=${1:-$here/../build/tazra-render}
need_program batch.sh "$R"
command -v sync >/dev/null || { echo "batch.sh: sync is missing" >&2; exit 2; }
bench_work batch

bash "$here/lines.sh" -s "$seed" "$lines" "$R" >"$work/batch.log" || { echo "batch.sh: no lines" >&2; exit 2; }
mapfile -t log <"$work/batch.log"
mkdir "$work/program" "$work/floor" "$work/stage"
ops=() outs=() afters=()
for ((i = 0; i < lines; i++)); do
  name=${log[i]%%|*}
  one_parts "$R" "$work/floor/$name" "$work/stage/$i" --from-log "${log[i]}" ||
    { echo "batch.sh: no one command for the line ${log[i]}" >&2; exit 2; }
  ops+=("$one_ops") outs+=("$one_out") afters+=("$one_after")
done

# the floor's shell texts: one for each convert
floor_texts=()
if [ "$jobs" -gt 1 ]; then
  # the converts about even: the lines from the largest image down, each
  # to the convert with the fewest pixels so far (a line's size is most
  # of its cost)
  mapfile -t bins < <(printf '%s\n' "${log[@]}" | awk -v n="$jobs" '
    { match($0, /Requested size: [0-9]+x[0-9]+/); split(substr($0, RSTART + 16, RLENGTH - 16), wh, "x")
      print (NR - 1), wh[1] * wh[2] }' | sort -k2,2nr -k1,1n | awk -v n="$jobs" '
    { b = 0; for (k = 1; k < n; k++) if (load[k] < load[b]) b = k; load[b] += $2; member[b] = member[b] " " $1 }
    END { for (k = 0; k < n; k++) if (member[k] != "") print substr(member[k], 2) }')
  for members in "${bins[@]}"; do
    # shellcheck disable=SC2086 # the indices, split
    floor_texts+=("$(group_command ops outs afters $members)")
  done
  how="the same commands in $jobs converts at once, then sync"
else
  for ((i = 0; i < lines; i += group)); do
    members=()
    for ((m = i; m < i + group && m < lines; m++)); do members+=("$m"); done
    floor_texts+=("$(group_command ops outs afters "${members[@]}")")
  done
  how="the same commands in converts of $group, one after another, then sync"
fi
for k in "${!floor_texts[@]}"; do printf '%s\n' "${floor_texts[k]}" >"$work/group-$k.sh"; done
# --jobs 1: one shell runs the converts in turn
printf '%s\n' "${floor_texts[@]}" | sed 's/$/ || exit 1/' >"$work/groups.sh"

side_program() {
  rm -f "$work"/program/*.png
  timed "$R" --from-log - --jobs "$jobs" -o "$work/program" <"$work/batch.log" >/dev/null 2>"$work/err" ||
    { echo "batch.sh: the batch failed: $(head -n 3 "$work/err")" >&2; return 1; }
}
run_floor() {
  local k pids=() status=0 p
  if [ "$jobs" -gt 1 ]; then
    for k in "${!floor_texts[@]}"; do
      sh "$work/group-$k.sh" >/dev/null 2>>"$work/err" &
      pids+=($!)
    done
    for p in "${pids[@]}"; do wait "$p" || status=1; done
  else
    sh "$work/groups.sh" >/dev/null 2>>"$work/err" || status=1
  fi
  [ "$status" = 0 ] && sync -- "$work"/floor/*.png "$work/floor"
}
side_floor() {
  rm -f "$work"/floor/*.png "$work"/stage/*/*.png
  : >"$work/err"
  timed run_floor || { echo "batch.sh: the floor failed: $(head -n 3 "$work/err")" >&2; return 1; }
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

echo "  the floor: $how (${#floor_texts[@]} converts)"
name="tazra-render, $lines varied lines, --jobs $jobs"
rounds_line "$name, tazra-render, ms" "${took_program[@]}"
rounds_line "$name, the grouped commands, ms" "${took_floor[@]}"
compare_rounds "$name (vs grouped converts)" ms "$target" took_program took_floor
