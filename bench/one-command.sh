#!/bin/bash
# one-command.sh TAZRA_RENDER OUT [SETTING...] TEXT - prints the floor of
# the rendering benchmarks: the one convert that makes the logo that
# `tazra-render SETTING... TEXT` makes, writing it to OUT, as one line of
# shell text.
#
# It is to be replaced by `tazra-render --print-commands --one` once the
# program prints that command itself (lib.sh's floor_command already asks
# for it first, and comes here only when the program does not know it).
#
# Until then the command is taken from the program as it runs: tazra-render
# is traced once (lib.sh's traced and shell_commands), and the one command
# it runs for the base image, 3D and the shadow (the font named by its file)
# is the command given, its output made OUT. An extra effect, which the
# program runs as a command of its own, is appended to it with its
# operations as `tazra-render --print-commands` prints them (the settings
# that the stages before it left, gravity and compose, put back first, as
# the program does between its stages), so the effect too is drawn on the
# picture in memory. Nothing of the command is written here: it comes out
# as the program has it now.
#
# Exit status 0, or 1 with the reason on standard error: tazra-render ran
# no such command for these settings (a text for the pango: reader, or the
# one command failed and the staged chain took over), or its last printed
# command has no shape this script knows.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
[ $# -ge 3 ] || { echo "usage: one-command.sh TAZRA_RENDER OUT [SETTING...] TEXT" >&2; exit 2; }
R=$1 out=$2
shift 2
need_program one-command.sh "$R"
case $out in *"'"*) echo "one-command.sh: the output path may not hold a single quote" >&2; exit 2 ;; esac
say() { echo "one-command.sh: $*" >&2; exit 1; }
bench_work one-command

# the one command: a convert of its own (not one started early, beside it),
# that draws the text and writes the last stage file, its messages joined
traced "$work/trace" "$R" "$@" -o "$work/logo.png" >/dev/null 2>"$work/err" ||
  say "tazra-render failed: $(head -n 2 "$work/err")"
mapfile -d '' -t commands < <(shell_commands "$work/trace" raw)
ones=()
for c in "${commands[@]}"; do
  [[ $c == "convert "*" 'label:"*" 2>&1" && $c != *$'\n'* ]] && ones+=("$c")
done
[ "${#ones[@]}" = 1 ] ||
  say "tazra-render ran ${#ones[@]} plain converts of a label, not one: no one command for these settings"
one=${ones[0]% 2>&1}
# its output, the last word: 'FORMAT:PATH' or 'PATH'
[[ $one =~ ^(.*)\ \'([A-Z0-9]+:)?[^\']*\'$ ]] || say "the one command ends in no quoted output: $one"
head=${BASH_REMATCH[1]} format=${BASH_REMATCH[2]}

# the extra effect, when the settings switch it on: the last printed
# command reads the stage before it and writes OUT
mapfile -t printed < <("$R" --print-commands "$@" -o "$out" 2>"$work/err") ||
  say "tazra-render --print-commands failed: $(head -n 2 "$work/err")"
[ "${#printed[@]}" -gt 0 ] || say "tazra-render --print-commands printed nothing"
last=${printed[-1]}
if [[ $last == "convert "*" '$format$out'" ]]; then
  printf '%s %s\n' "$head" "'$format$out'" # the last stage writes OUT: no extra effect
elif [ "${#printed[@]}" -ge 2 ] && [[ ${printed[-2]} =~ \ \'([A-Z0-9]+:)?([^\']*)\'$ ]] &&
  [[ $last =~ ^convert\ \'"${BASH_REMATCH[2]}"\'\ (.*)\ \'([A-Z0-9]+:)?"$out"\'\ 2\>\&1$ ]]; then
  # the effect reads the stage before it: OPS, and its output as it writes it
  printf '%s +gravity -compose over %s %s\n' "$head" "${BASH_REMATCH[1]}" "'${BASH_REMATCH[2]}$out'"
else
  say "the last command of the chain has no shape known here: $last"
fi
