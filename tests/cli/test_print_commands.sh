#!/bin/bash
# test_print_commands.sh TAZRA_RENDER SIG_DEFAULT [names|stops] - the script
# that --print-commands prints (and --print-commands --one), pasted into sh
# in a scratch directory, makes the logo that tazra-render makes itself with
# the same options: the same pixels (compare -metric AE is 0) and the same
# width, height and page geometry (identify %w %h %g). Printing makes no
# logo, runs nothing and leaves no work directory; every line is an
# ImageMagick command line, after the lines that make the script's own
# directory (mktemp -d) and remove it. The script changes nothing but its
# output: it runs where the user's tazra.png and links named as the
# stages (tst.png, 3d-tst.png ...) to files elsewhere stand, and the
# directory's names, kinds and bytes, and the linked files, are as they
# were but the output's, and the script's own directory is gone.
#
# Without a third argument: a table of settings (start reading at `cases`),
# each with -o pasted.png, in both forms. With "names": output names that
# ImageMagick reads as more than a file name (a percent sign, a "FORMAT:"
# prefix, "@", "fd:", "|"), other formats and the default name, each of
# which the pasted commands must write under that very name, as
# tazra-render does. With "stops": a script stopped or failing midway
# leaves no directory of its own and no output, and one pasted into a shell
# leaves that shell's options and traps as they were.
set -u
source "$(dirname "$0")/cli_lib.sh"
mode=${3:-settings}

# a text that sh and ImageMagick would both read as more than text, were it
# not quoted for each: quotes, a percent escape, a command substitution, a
# backquote, a backslash escape, a leading "@" is in a case of its own
tricky="it's 50% \"off\" \$(touch pwned) \`touch pwned2\` \\n end"

n=0
form= # the printed form's own option: none, or --one
# The lines that begin a script that has files of its own (a subshell,
# which its last line, ")", ends).
script_head='(
set -e
stages=$(mktemp -d)
trap '"'"'rm -rf -- "$stages"'"'"' EXIT
trap '"'"'exit 129'"'"' HUP; trap '"'"'exit 130'"'"' INT; trap '"'"'exit 143'"'"' TERM'

# snapshot DIR: each name in DIR (but the output's, $2) with its kind, its
# link's target and the bytes it reads as (through a link), one a line
snapshot() {
  local f
  (cd "$1" && for f in * .[!.]*; do
    [ -e "$f" ] || [ -L "$f" ] || continue
    [ "$f" = "$2" ] && continue
    printf '%s %s %s %s\n' "$f" "$(stat -c %F "$f")" "$(readlink "$f")" "$(md5sum <"$f" 2>/dev/null | cut -c1-32)"
  done)
}

# paste_case NAME OUTPUT TEXT OPTION... : prints the commands in a directory
# of their own and runs them there with sh, among the planted files, then
# makes the logo with tazra-render in another; OUTPUT "" leaves -o out.
paste_case() {
  local name=$1 out=$2 text=$3 file
  shift 3
  n=$((n + 1))
  local dir=$work/case-$n
  mkdir -p "$dir/pasted" "$dir/own" "$dir/elsewhere" "$dir/tmp"
  local o_args=()
  [ -n "$out" ] && o_args=(-o "$out")
  file=${out:-tazra.png}
  (cd "$dir/pasted" && "$R" --print-commands ${form:+"$form"} "$@" "${o_args[@]}" -- "$text" >"$dir/commands.sh" 2>"$dir/err")
  local status=$?
  expect_eq "$name: --print-commands exits 0 and writes nothing on standard error" "$status/$(cat "$dir/err")" "0/"
  expect_eq "$name: printing makes no logo and no file" "$(ls -A "$dir/pasted")" ""
  expect_true "$name: printing leaves no work directory" no_work_left
  # a line may first ask ImageMagick for the sizes its command needs
  local commands=$dir/commands.sh
  if [ "$(head -n 5 "$commands")" = "$script_head" ] && [ "$(tail -n 1 "$commands")" = ")" ]; then
    commands=$dir/commands-only.sh
    sed '1,5d; $d' "$dir/commands.sh" >"$commands"
  fi
  expect_eq "$name: every line is a command line of ImageMagick, none empty, after the script's head" \
    "$(grep -c -v -E '^(set -- \$\()?(convert|composite|magick) ' "$commands")" 0
  case $file in */*) mkdir -p "$dir/pasted/${file%/*}" "$dir/own/${file%/*}" ;; esac
  # the user's files: tazra.png, and links named as the stages to files elsewhere
  local stage
  for stage in tst 3d-tst shadow-tst shadow-3d-tst 3dex-tst; do
    echo "the file that $stage.png points to" >"$dir/elsewhere/$stage"
    ln -s "../elsewhere/$stage" "$dir/pasted/$stage.png"
  done
  [ "$file" = tazra.png ] || echo "the user's own tazra.png" >"$dir/pasted/tazra.png"
  local before elsewhere
  before=$(snapshot "$dir/pasted" "$file")
  elsewhere=$(snapshot "$dir/elsewhere" "")
  (cd "$dir/pasted" && TMPDIR=$dir/tmp sh "$dir/commands.sh" >"$dir/sh.out" 2>&1)
  expect_eq "$name: the pasted commands exit 0" "$?" 0 || cat "$dir/sh.out"
  expect_eq "$name: the pasted commands change no other file of the directory" \
    "$(snapshot "$dir/pasted" "$file")" "$before"
  expect_eq "$name: ... and write through no link" "$(snapshot "$dir/elsewhere" "")" "$elsewhere"
  expect_eq "$name: ... and leave no directory of their own" "$(ls -A "$dir/tmp")" ""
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
  for form in "" --one; do
    for row in "${cases[@]}"; do
      IFS='|' read -r -a f <<<"$row"
      paste_case "${f[0]}${form:+, $form}" pasted.png "${f[1]}" "${f[@]:2}"
    done
  done
  expect_eq "no command of a text ran" "$(find "$work" -name 'pwned*' | wc -l)" 0
elif [ "$mode" = names ]; then
  for form in "" --one; do
    # each row, split at "^": a name, the output name, then the options
    cases=(
      "the default name^^"
      "a name with a quote and a blank^it's a logo.png^"
      "a name with a percent sign^logo%d.png^"
      "a name with a percent sign, through an extra effect^logo%d.png^--extra^Neon"
      "a name that begins like a format, 3D and shadow only^jpg:logo.png^"
      "a name that begins like a format, through an extra effect^jpg:logo.png^--extra^Neon"
      "a name that begins with @ (a list of names to ImageMagick)^@x.png^"
      "a name that begins with @, Reflection^@x.png^--extra^Reflection"
      "a name that begins with fd: (a file descriptor)^fd:3^"
      "a name that begins with a pipe^| touch piped.png^--extra^Polar"
      "a name that begins with x: (the X display)^x:shown.png^"
      "a name with @ in a directory^sub/@x.png^"
      "another format, a name that begins with @^@x.webp^"
      "another format, Reflection^logo.gif^--extra^Reflection"
      "another format, flattened^fd:4.jpg^--no-shadow"
    )
    for row in "${cases[@]}"; do
      IFS='^' read -r -a f <<<"$row"
      paste_case "${f[0]}${form:+, $form}" "${f[1]:-}" Tazra "${f[@]:2}"
    done
  done
  expect_eq "no command of a name ran" "$(find "$work" -name 'piped*' | wc -l)" 0
  # ImageMagick reads a closing "[...]" as frames to pick, with no escape:
  # such a name is refused with a line that says why, and nothing printed
  "$R" --print-commands -o 'frame[1]' Tazra >printed.txt 2>err.txt
  status=$?
  expect_eq "a name that ends in ']': refused, nothing printed" "$status/$(cat printed.txt)" "1/"
  expect_true "... with a line that says why" grep -q "does not end in ']'" err.txt
else
  # a script stopped while a stage runs: the stand-in convert of the second
  # stage says it has begun (a marker) and waits to be stopped
  mkdir -p stops/bin stops/tmp stops/run
  cat >stops/bin/convert <<END
#!/bin/bash
if [ -e '$work/stops/first' ]; then
  touch '$work/stops/begun'
  exec sleep 300
fi
touch '$work/stops/first'
exec /usr/bin/convert "\$@"
END
  chmod +x stops/bin/convert
  no_stage_dir() { [ -z "$(ls -A stops/tmp)" ]; }
  for sig in INT TERM HUP; do
    rm -f stops/first stops/begun
    (cd stops/run && "$R" --print-commands --extra Neon -o stopped.png Tazra >../commands.sh)
    # a group of its own, the signals at their defaults: as a terminal runs it
    (cd stops/run && PATH=$work/stops/bin:$PATH TMPDIR=$work/stops/tmp exec setsid "$SIG_DEFAULT" sh ../commands.sh \
      >../sh.out 2>&1) &
    pid=$!
    if wait_for 20 test -e stops/begun; then
      kill -"$sig" -- -"$pid"
      wait "$pid"
      status=$?
      want=$((128 + $(kill -l "$sig")))
      expect_eq "SIG$sig while a stage runs: the script exits $want" "$status" "$want"
      # (the subshell of the lines removes it as it ends, maybe just after
      # the shell that ran the script)
      expect_true "SIG$sig: its own directory is gone" wait_for 10 no_stage_dir
      expect_eq "SIG$sig: no output" "$(ls -A stops/run)" ""
    else
      bad "SIG$sig: the second stage begins"
      kill -- -"$pid" 2>/dev/null
      wait "$pid"
    fi
  done
  # pasted into a shell that goes on: its options, traps and positional
  # parameters (Reflection sets them) are as they were
  (cd stops/run && "$R" --print-commands --extra Reflection -o pasted.png Tazra >../commands.sh)
  state='printf "%s|%s|%s" "$-" "$(trap -p)" "$*"'
  (cd stops/run && TMPDIR=$work/stops/tmp bash -c "$(cat ../commands.sh)"$'\n'"$state" sh kept >../state.txt 2>&1)
  expect_eq "pasted into a shell: its options, traps and parameters are as they were" \
    "$(cat stops/state.txt)" "$(bash -c "$state" sh kept)"
  expect_true "... and the logo is made" test -s stops/run/pasted.png
  rm -f stops/run/pasted.png
  # a stage that fails: the script stops there, with the stage's status,
  # and removes its directory
  refusing_convert stops/refusing -shade 120x30
  (cd stops/run && "$R" --print-commands -o failed.png Tazra >../commands.sh &&
    PATH=$work/stops/refusing:$PATH TMPDIR=$work/stops/tmp sh ../commands.sh >../sh.out 2>&1)
  status=$?
  expect_eq "a stage that fails: the script exits 1" "$status" 1
  expect_eq "... after that stage (no later one ran)" "$(grep -c 'unrecognized option' stops/sh.out)/$(grep -c -v 'unrecognized' stops/sh.out)" "1/0"
  expect_eq "... its own directory is gone" "$(ls -A stops/tmp)" ""
  expect_eq "... no output" "$(ls -A stops/run)" ""
fi
finish
