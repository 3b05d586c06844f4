#!/bin/bash
# test_print_commands.sh TAZRA_RENDER SIG_DEFAULT [names] - the command lines
# that --print-commands prints, pasted into sh in a scratch directory, make
# the logo that tazra-render makes itself with the same options: the same
# pixels (compare -metric AE is 0) and the same width, height and page
# geometry (identify %w %h %g). Printing makes no logo, runs nothing and
# leaves no work directory; every line is an ImageMagick command line.
#
# Without a third argument: a table of settings (start reading at `cases`),
# each with -o pasted.png. With "names": output names that ImageMagick reads
# as more than a file name (a percent sign, a "FORMAT:" prefix) and the
# default name, each of which the pasted commands must write under that
# very name, as tazra-render does.
set -u
source "$(dirname "$0")/cli_lib.sh"
mode=${3:-settings}

# a text that sh and ImageMagick would both read as more than text, were it
# not quoted for each: quotes, a percent escape, a command substitution, a
# backquote, a backslash escape, a leading "@" is in a case of its own
tricky="it's 50% \"off\" \$(touch pwned) \`touch pwned2\` \\n end"

n=0
# paste_case NAME OUTPUT TEXT OPTION... : prints the commands in a directory
# of their own and runs them there with sh, then makes the logo with
# tazra-render in another; OUTPUT "" leaves -o out.
paste_case() {
  local name=$1 out=$2 text=$3 file
  shift 3
  n=$((n + 1))
  local dir=$work/case-$n
  mkdir -p "$dir/pasted" "$dir/own"
  local o_args=()
  [ -n "$out" ] && o_args=(-o "$out")
  file=${out:-tazra.png}
  (cd "$dir/pasted" && "$R" --print-commands "$@" "${o_args[@]}" -- "$text" >"$dir/commands.sh" 2>"$dir/err")
  local status=$?
  expect_eq "$name: --print-commands exits 0 and writes nothing on standard error" "$status/$(cat "$dir/err")" "0/"
  expect_eq "$name: printing makes no logo and no file" "$(ls -A "$dir/pasted")" ""
  expect_true "$name: printing leaves no work directory" no_work_left
  # a line may first ask ImageMagick for the sizes its command needs
  expect_eq "$name: every line is a command line of ImageMagick, none empty" \
    "$(grep -c -v -E '^(set -- \$\()?(convert|composite|magick) ' "$dir/commands.sh")" 0
  (cd "$dir/pasted" && sh "$dir/commands.sh" >"$dir/sh.out" 2>&1)
  expect_eq "$name: the pasted commands exit 0" "$?" 0 || cat "$dir/sh.out"
  (cd "$dir/own" && "$R" "$@" "${o_args[@]}" -- "$text" >/dev/null 2>"$dir/err")
  expect_eq "$name: tazra-render makes the logo" "$?/$(cat "$dir/err")" "0/"
  local own=$dir/own/$file pasted=$dir/pasted/$file
  if [ ! -f "$pasted" ]; then
    bad "$name: the pasted commands write '$file'"
    printf '  they wrote: %s\n' "$(cd "$dir/pasted" && ls -A | tr '\n' ' ')"
    printf '  the last command: %s\n' "$(tail -n 1 "$dir/commands.sh")"
    return
  fi
  expect_eq "$name: the same pixels (AE)" "$(compare -metric AE "$own" "$pasted" null: 2>&1)" 0
  expect_eq "$name: the same width, height and page" \
    "$(identify -format '%w %h %g' "$pasted")" "$(identify -format '%w %h %g' "$own")"
  expect_eq "$name: the same file format" "$(identify -format '%m' "$pasted")" "$(identify -format '%m' "$own")"
}

if [ "$mode" = settings ]; then
  # each row: a name, the text, then the options
  cases=(
    "the default logo|Tazra"
    "3D off|Tazra|--no-3d"
    "shadow off|Tazra|--no-shadow"
    "3D and shadow off|Tazra|--no-3d|--no-shadow"
    "a compose method|Tazra|--compose|soft-light|--3d-color|#C03232"
    "a light|Tazra|--light|up-right|--shadow-color|#20A020"
    "colors, font and size|Logo|--color|#3272C0|--font|DejaVu Serif|--size|300x120"
    "Reflection|Tazra|--extra|Reflection"
    "Gaussian|Tazra|--extra|Gaussian"
    "Neon, 3D off|Tazra|--extra|Neon|--no-3d"
    "an Arc|Tazra|--extra|Arc 120"
    "Shade Left, shadow off|Tazra|--extra|Shade Left|--no-shadow"
    "a text with quotes, a percent sign, \$( ) and a backslash|$tricky"
    "the same text through an extra effect|$tricky|--extra|Polar"
    "a text that begins with @ and -|@-40% /etc/hostname"
  )
  for row in "${cases[@]}"; do
    IFS='|' read -r -a f <<<"$row"
    paste_case "${f[0]}" pasted.png "${f[1]}" "${f[@]:2}"
  done
  expect_eq "no command of a text ran" "$(find "$work" -name 'pwned*' | wc -l)" 0
else
  paste_case "the default name" "" Tazra
  paste_case "a name with a quote and a blank" "it's a logo.png" Tazra
  paste_case "a name with a percent sign" "logo%d.png" Tazra
  paste_case "a name with a percent sign, through an extra effect" "logo%d.png" Tazra --extra Neon
  paste_case "a name that begins like a format, 3D and shadow only" "jpg:logo.png" Tazra
  paste_case "a name that begins like a format, through an extra effect" "jpg:logo.png" Tazra --extra Neon
fi
finish
