# lib.sh - what every benchmark script shares, sourced by bench/run and by
# render.sh, batch.sh, sheet.sh and one-command.sh: a scratch directory,
# timing without a fork, interleaved rounds, the median and the spread of
# per-round ratios, the figure records that bench/run puts in its table,
# the program's one command of a logo in the parts that grouping needs,
# and reading the shell commands a program started from a trace of it.
#
# Start with interleave and compare_rounds: a benchmark defines one function
# side_NAME per side (the program, its floor), each timing one run with
# `timed` into $took; interleave runs them round after round, the order
# reversed every other round, and compare_rounds turns the two lists of
# times into a figure: the median of the per-round ratios, their spread, the
# target, PASS or MISS.
# shellcheck shell=bash disable=SC2034 # sets variables for the scripts that source it

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# bench_work NAME: makes $work, a scratch directory, with a private runtime
# directory of its own as XDG_RUNTIME_DIR, and makes it TMPDIR (the stage
# directories of tazra-render go there). At exit the processes whose ids
# were added to $bench_started are ended and the directory is removed
# (kept when BENCH_KEEP is set, to look at what a failed check compared).
bench_started=""
bench_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/tazra-bench-$1.XXXXXX") || exit 2
  trap 'bench_end' EXIT
  export XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}
bench_end() {
  local p
  for p in $bench_started; do kill "$p" 2>/dev/null; done
  [ -n "${BENCH_KEEP:-}" ] || rm -rf "$work"
}

# need_program SCRIPT PROGRAM: stops (status 2) unless PROGRAM is executable.
need_program() {
  [ -x "$2" ] || { echo "$1: no program at $2 (build it first)" >&2; exit 2; }
}

# timed CMD...: runs CMD and sets $took to its wall time in ms (three
# decimals), from the shell's clock, with no process of its own around it.
# The status is CMD's.
timed() {
  local t0=${EPOCHREALTIME/./} t1 status
  "$@"
  status=$?
  t1=${EPOCHREALTIME/./}
  printf -v took '%d.%03d' $(((t1 - t0) / 1000)) $(((t1 - t0) % 1000))
  return $status
}

# interleave ROUNDS SIDE...: ROUNDS rounds, in each of which the function
# side_SIDE runs once for every SIDE, in the order given in even rounds and
# in the reverse order in odd ones, so that no side always meets the caches
# or the load the other leaves. Each function sets $took; the times go to
# the arrays took_SIDE. Returns 1 as soon as a side fails.
interleave() {
  local n=$1 i s
  shift
  local -a order
  for s; do declare -ga "took_$s=()"; done
  for ((i = 0; i < n; i++)); do
    order=("$@")
    if ((i % 2)); then
      order=()
      for s; do order=("$s" "${order[@]}"); done
    fi
    for s in "${order[@]}"; do
      took=
      "side_$s" || return 1
      local -n list=took_$s
      list+=("$took")
      unset -n list
    done
  done
}

# median VALUES...: the median of the numbers.
median() { quantiles "$@" | cut -d' ' -f3; }

# quantiles VALUES...: "min q1 median q3 max" of the numbers (quartiles by
# linear interpolation between the sorted values).
quantiles() {
  printf '%s\n' "$@" | sort -g | awk '
    { v[NR] = $1 }
    function q(p,   h, l) { h = 1 + (NR - 1) * p; l = int(h); return (l >= NR) ? v[NR] : v[l] + (h - l) * (v[l + 1] - v[l]) }
    END { if (NR) printf "%g %g %g %g %g\n", v[1], q(0.25), q(0.5), q(0.75), v[NR] }'
}

# rounds_line WHAT VALUES...: one line of the sorted values, rounded.
rounds_line() {
  local what=$1
  shift
  echo "  $what: $(printf '%s\n' "$@" | sort -g | xargs printf '%.0f ')"
}

# record NAME PROGRAM FLOOR UNIT RATIO SPREAD TARGET MET: one figure for
# bench/run's table, appended to the file $BENCH_FIGURES when it is set.
record() {
  [ -n "${BENCH_FIGURES:-}" ] || return 0
  local IFS='|'
  echo "$*" >>"$BENCH_FIGURES"
}

# compare_rounds NAME UNIT TARGET PROGRAM_ARRAY FLOOR_ARRAY: the figure of
# two lists of times taken in the same rounds. Its ratio is the median of
# the per-round ratios (program over floor in each round); beside it the
# interquartile range and the extremes of those ratios, so a reader sees
# whether the verdict stands clear of the noise. Prints the figure, records
# it, returns 0 when the ratio is at most TARGET and 1 when it is not.
compare_rounds() {
  local name=$1 unit=$2 target=$3 i
  local -n prog_times=$4 floor_times=$5
  local -a ratios=()
  for ((i = 0; i < ${#prog_times[@]}; i++)); do
    ratios+=("$(awk -v p="${prog_times[i]}" -v f="${floor_times[i]}" 'BEGIN { printf "%.4f", p / f }')")
  done
  local p f q
  p=$(median "${prog_times[@]}") f=$(median "${floor_times[@]}")
  read -r -a q <<<"$(quantiles "${ratios[@]}")"
  local ratio spread met
  ratio=$(printf '%.2f' "${q[2]}")
  spread=$(printf 'IQR %.2f-%.2f, all %.2f-%.2f, %d rounds' "${q[1]}" "${q[3]}" "${q[0]}" "${q[4]}" "${#ratios[@]}")
  met=$(awk -v r="$ratio" -v t="$target" 'BEGIN { print (r <= t) ? 1 : 0 }')
  printf '  %s: program %.1f %s, floor %.1f %s (medians); ratio %s (%s); target <= %s: %s\n' \
    "$name" "$p" "$unit" "$f" "$unit" "$ratio" "$spread" "$target" "$([ "$met" = 1 ] && echo PASS || echo MISS)"
  record "$name" "$p" "$f" "$unit" "$ratio" "$spread" "<= $target" "$met"
  [ "$met" = 1 ]
}

# same_pixels A B: true when the two pictures have the same pixels (AE 0);
# otherwise says how many differ on standard error.
same_pixels() {
  local differ
  differ=$(compare -metric AE "$1" "$2" null: 2>&1)
  [ "$differ" = 0 ] && return 0
  echo "  $1 and $2 differ: $differ" >&2
  return 1
}

# floor_command TAZRA_RENDER OUT [SETTING...] TEXT: sets $floor to the one
# convert that makes the logo of those settings into OUT (a line of shell
# text), and $floor_source to where it came from: the program's own
# `--print-commands --one` when it knows the option, else one-command.sh,
# which takes it from the program as it runs. Returns 1 when there is none.
floor_command() {
  local program=$1 out=$2 text
  shift 2
  floor='' floor_source=''
  if text=$("$program" --print-commands --one "$@" -o "$out" 2>/dev/null) && [ -n "$text" ] &&
    [[ $text != *$'\n'* ]]; then
    floor=$text floor_source="tazra-render --print-commands --one"
    return 0
  fi
  floor=$(bash "$bench_dir/one-command.sh" "$program" "$out" "$@") || return 1
  floor_source="bench/one-command.sh (the program's one command, traced)"
}

# one_parts TAZRA_RENDER OUT STAGE_DIR [SETTING...] TEXT: the program's one
# command for those settings (`--print-commands --one`, writing OUT) in the
# parts that grouping needs: $one_ops, its operations (the command less
# "convert" and its output); $one_out, its output word; $one_after, what
# must run after it (the two commands of Reflection, which read the one
# command's stage file) as shell text, empty when nothing. A logo of more
# than one command is printed as a script that keeps its stage files in a
# directory of its own; here they go to STAGE_DIR (made when missing), so
# that logos grouped or run in parallel each write their own. Returns 1
# when the program prints no command of a shape known here.
one_parts() {
  local program=$1 out=$2 stage=$3 text first fmt name line
  shift 3
  one_ops='' one_out='' one_after=''
  text=$("$program" --print-commands --one "$@" -o "$out" 2>/dev/null) && [ -n "$text" ] || return 1
  local -a cmds=()
  # the commands, less the script's own lines around them (the subshell,
  # set -e, the stage directory and its traps)
  while IFS= read -r line; do
    case $line in
    "(" | ")" | "set -e" | "stages="* | "trap "*) ;;
    *)
      line=${line//"'\"\$stages\"'/"/"$stage/"}
      cmds+=("${line//"\"\$stages\"'/"/"'$stage/"}")
      ;;
    esac
  done <<<"$text"
  first=${cmds[0]}
  [[ $first =~ ^convert\ (.*)\ \'([A-Z0-9]+:)?([^\']*)\'$ ]] || return 1
  one_ops=${BASH_REMATCH[1]} fmt=${BASH_REMATCH[2]} name=${BASH_REMATCH[3]}
  one_out="'$fmt$name'"
  case ${#cmds[@]} in
  1) [ "$name" = "$out" ] || return 1 ;;
  2)
    [[ $name == "$stage/"* && ${cmds[1]} == *"'$name'"* && ${cmds[1]} == *"$out'"* ]] || return 1
    mkdir -p "$stage" && one_after=${cmds[1]}
    ;;
  *) return 1 ;;
  esac
}

# group_command OPS_ARRAY OUT_ARRAY AFTER_ARRAY INDEX...: the shell text
# that makes the logos of those indices in one convert, as the program's
# batch workers group them (app_group_command: each logo but the last in
# parentheses of its own that write it and drop it, -respect-parentheses
# so that each starts from ImageMagick's defaults), followed by what runs
# after each (one_parts' $one_after).
group_command() {
  local -n g_ops=$1 g_out=$2 g_after=$3
  shift 3
  local cmd="convert -respect-parentheses" after="" i last=${*: -1}
  for i; do
    if [ "$i" = "$last" ]; then
      cmd+=" ${g_ops[i]} ${g_out[i]}"
    else
      cmd+=" \\( ${g_ops[i]} -write ${g_out[i]} +delete \\)"
    fi
    [ -n "${g_after[i]}" ] && after+=" && ${g_after[i]}"
  done
  printf '%s\n' "$cmd$after"
}

# ---- the commands a program starts ----------------------------------------

# The options of strace that shell_commands reads: every process followed,
# executions and process creations, strings whole and in hex.
trace_options=(-f -qq -xx -s 1000000 -e 'trace=execve,clone,clone3,fork,vfork')

# traced LOG CMD...: runs CMD under strace, writing the trace to LOG.
traced() {
  local log=$1
  shift
  strace "${trace_options[@]}" -o "$log" "$@"
}

# shell_commands LOG [raw]: the command texts that the traced program started
# through "sh -c TEXT", in their order, each ending in a NUL byte (a text
# may hold newlines). The program's processes are the first one and the
# copies of it that ran no other program; a shell counts when one of them
# started it, so what the commands themselves start is left out. A command
# that the program wrapped to keep its messages apart ("{ TEXT\n} 2>&N")
# is given as TEXT, unless raw is asked for.
shell_commands() {
  local hex text raw=${2:-}
  awk -F'"' '
    function pid_of(line) { split(line, w, " "); return w[1] }
    function program(q,   n) { for (n = 0; n < 64; n++) { if (q == main) return 1; if (q in ran || !(q in parent)) return 0; q = parent[q] } return 0 }
    NR == FNR {
      p = pid_of($0)
      if (main == "") main = p
      if ($0 ~ /(clone3?|fork|vfork)\(/ || $0 ~ /<\.\.\. (clone3?|fork|vfork) resumed>/)
        if (match($0, /= [0-9]+$/)) parent[substr($0, RSTART + 2)] = p
      if ($0 ~ /execve\(/ && p != main) ran[p] = 1
      next
    }
    $0 ~ /execve\(/ {
      p = pid_of($0)
      if (p == main || !(p in parent) || !program(parent[p])) next
      # execve("PATH", ["sh", "-c", "TEXT"], ...
      if (NF < 9 || $5 != ", " || $7 != ", " || substr($9, 1, 1) != "]") next
      if ($4 != "\\x73\\x68" || $6 != "\\x2d\\x63") next
      print $8
    }' "$1" "$1" | while IFS= read -r hex; do
    printf -v text '%b' "$hex"
    if [ "$raw" != raw ] && [[ $text =~ ^\{\ (.*)$'\n'\}\ 2\>\&[0-9]$ ]]; then
      text=${BASH_REMATCH[1]}
    fi
    printf '%s\0' "$text"
  done
}
