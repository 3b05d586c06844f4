# lib.sh - what the tazra-render benchmarks share; sourced by batch.sh,
# sheet.sh and render.sh.

# bench_work NAME PROGRAM: stops (status 2) unless PROGRAM is an executable
# tazra-render, and makes $work, a scratch directory removed at exit, with a
# private runtime directory of its own as XDG_RUNTIME_DIR.
bench_work() {
  [ -x "$2" ] || { echo "$1.sh: no tazra-render at $2 (build it first)" >&2; exit 2; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/tazra-bench-$1.XXXXXX") || exit 2
  trap 'rm -rf "$work"' EXIT
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# now: the time in nanoseconds.
now() { date +%s%N; }

# median VALUES...: the median of the numbers.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
