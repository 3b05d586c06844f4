#!/bin/bash
# test_stops.sh TAZRA_RENDER SIG_DEFAULT SLOW_FSYNC_LIBRARY - a run stopped
# while ImageMagick works (Motion Blur at 800x800): SIGINT at its default
# disposition, as at a terminal, SIGTERM and SIGHUP each end it with 128 +
# the signal's number, stop the convert that was running, write no output
# and leave no work directory. SIGINT ignored from the start (a background
# job of a script) stays ignored. A run killed with SIGKILL cannot clean
# up: the next run removes its work directory. A stop in the middle of an
# in-place write leaves the old logo or the new one, never a part; a batch
# killed while it writes its logos leaves no temporary file beside them.
set -u
source "$(dirname "$0")/cli_lib.sh"
SLOW=${3:-}
[ -x "$SIG_DEFAULT" ] && [ -f "$SLOW" ] ||
  { echo "usage: test_stops.sh TAZRA_RENDER SIG_DEFAULT SLOW_FSYNC_LIBRARY"; exit 2; }

# the convert of the Motion Blur stage of a run, working in our directory
blurring() { [ -n "$(procs_matching "motion-blur.*$XDG_RUNTIME_DIR")" ]; }

# start_blur OUTPUT: a run in the background, with the stop signals at their
# defaults, that is in its Motion Blur stage when this returns; $pid is its
start_blur() {
  "$SIG_DEFAULT" "$R" --size 800x800 --extra "Motion Blur" -o "$1" Tazra >/dev/null 2>&1 &
  pid=$!
  wait_for 60 blurring || bad "the run reached no Motion Blur within 60 s"
}

for row in "INT 130" "TERM 143" "HUP 129"; do
  sig=${row% *}
  want=${row#* }
  start_blur "stopped-$sig.png"
  kill -"$sig" "$pid"
  wait "$pid"
  status=$?
  expect_eq "SIG$sig during Motion Blur: status $want" "$status" "$want"
  expect_true "SIG$sig: no output file" test ! -e "stopped-$sig.png"
  expect_true "SIG$sig: no work directory left" no_work_left
  expect_true "SIG$sig: no convert still running ($(commands_left))" wait_for 2 no_commands_left
done

# SIGINT ignored from the start stays ignored: the run goes on to its logo
(
  trap '' INT
  exec "$R" --no-3d --no-shadow --extra "Motion Blur" -o ignored.png Tazra >/dev/null 2>&1
) &
pid=$!
wait_for 60 blurring
kill -INT "$pid"
wait "$pid"
expect_eq "SIGINT ignored at start: the run ends normally" $? 0
expect_true "SIGINT ignored at start: the logo is written" test -s ignored.png

# SIGKILL: the directory stays, and the next run removes it
start_blur killed.png
kill -KILL "$pid"
wait "$pid" 2>/dev/null
expect_true "SIGKILL leaves its work directory" [ -n "$(ls -A "$XDG_RUNTIME_DIR")" ]
left=$(ls -A "$XDG_RUNTIME_DIR")
wait_for 60 no_commands_left # the orphaned convert ends by itself
"$R" --no-3d --no-shadow -o after.png Tazra >/dev/null 2>&1
expect_eq "the next run succeeds" $? 0
expect_true "the next run removed the killed run's directory ($left)" no_work_left

# only the names of work directories count: another directory of ours that
# begins alike stays, a number in it (of no process) or not
mkdir -m 700 "$XDG_RUNTIME_DIR/tazra-render-test.3999999z" "$XDG_RUNTIME_DIR/tazra-render-notes"
"$R" --no-3d --no-shadow -o after.png Tazra >/dev/null 2>&1
expect_eq "directories that only begin like a work directory stay" "$(ls -A "$XDG_RUNTIME_DIR" | tr '\n' ' ')" \
  "tazra-render-notes tazra-render-test.3999999z "
rmdir "$XDG_RUNTIME_DIR"/tazra-render-*

# a running run's directory is not taken for a dead one's
start_blur busy.png
busy=$(ls -A "$XDG_RUNTIME_DIR")
"$R" --no-3d --no-shadow -o beside.png Tazra >/dev/null 2>&1
expect_eq "a run beside a running one keeps that one's directory" "$(ls -A "$XDG_RUNTIME_DIR")" "$busy"
wait "$pid"
expect_eq "the running one still finishes" $? 0
expect_true "and its logo is written" test -s busy.png

# ---- a stop in the middle of an in-place write -------------------------------------
# A file the user may write in a directory they may not is written in
# place. slow_fsync holds the run after the first half of that write
# (TAZRA_SLOW_WRITE), and the stop comes there: the file is then the old
# logo or the new one, whole. As nobody when we are root (root writes
# anywhere), from copies that nobody can reach.
"$R" --no-3d --no-shadow -o old.png Old >/dev/null 2>&1 && "$R" --no-3d --no-shadow -o new.png "New logo" >/dev/null 2>&1 ||
  bad "the old and the new logo"
mkdir -m 755 inplace marks nobody_tmp
as_user=()
prog=$R sig_default=$SIG_DEFAULT slow=$SLOW
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$work"
  cp "$R" "$SIG_DEFAULT" "$SLOW" "$work/"
  prog=$work/$(basename "$R") sig_default=$work/$(basename "$SIG_DEFAULT") slow=$work/$(basename "$SLOW")
  chmod 755 "$prog" "$sig_default" "$slow"
  chown nobody marks nobody_tmp
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_RUNTIME_DIR= TMPDIR="$work/nobody_tmp")
fi
# a PNG ends in its IEND chunk; the logos' own bytes differ from run to run
# (their time stamps), so the old and the new one are told by their pixels
whole_png() { [ "$(tail -c 12 "$1" | od -An -tx1 | tr -d ' \n')" = 0000000049454e44ae426082 ]; }
old_or_new() { same_image "$1" old.png || same_image "$1" new.png; }
for row in "TERM 143" "INT 130"; do
  sig=${row% *}
  want=${row#* }
  chmod 755 inplace
  cp old.png inplace/logo.png
  chmod 666 inplace/logo.png
  [ "$(id -u)" = 0 ] || chmod 555 inplace
  rm -f marks/mark
  "${as_user[@]}" "$sig_default" env LD_PRELOAD="$slow" TAZRA_SLOW_WRITE="$work/inplace/logo.png" \
    TAZRA_SLOW_FSYNC_MARK="$work/marks/mark" "$prog" --no-3d --no-shadow -o inplace/logo.png "New logo" >/dev/null 2>&1 &
  pid=$!
  wait_for 60 test -e marks/mark || bad "SIG$sig in place: the run reached its in-place write within 60 s"
  kill -"$sig" "$pid"
  wait "$pid"
  status=$?
  expect_eq "SIG$sig in the middle of an in-place write: status $want" "$status" "$want"
  expect_true "SIG$sig in place: the file is a whole PNG ($(stat -c %s inplace/logo.png) bytes)" whole_png inplace/logo.png
  expect_true "SIG$sig in place: it is the old logo or the new one" old_or_new inplace/logo.png
  expect_eq "SIG$sig in place: nothing new beside it" "$(ls -A inplace)" logo.png
done
chmod 755 inplace
expect_true "in place: no work directory left" no_work_left

# ---- killed while a replacement takes its name -------------------------------------
# A logo that replaces a file is linked in under a temporary name, then
# renamed over it; slow_fsync holds the run between the two
# (TAZRA_SLOW_RENAME) and SIGKILL comes there, to the run or to its whole
# process group: the temporary name goes all the same, and the old logo
# stays.
for whom in run group; do
  mkdir "replaced-$whom"
  cp old.png "replaced-$whom/logo.png"
  rm -f marks/mark
  setsid env LD_PRELOAD="$SLOW" TAZRA_SLOW_RENAME=1 TAZRA_SLOW_FSYNC_MARK="$work/marks/mark" \
    "$R" --no-3d --no-shadow -o "replaced-$whom/logo.png" "New logo" >/dev/null 2>&1 &
  pid=$!
  wait_for 60 test -e marks/mark || bad "killed before its rename ($whom): the run reached the rename within 60 s"
  expect_true "killed before its rename ($whom): the temporary has its name then" \
    test -n "$(find "replaced-$whom" -name '.tazra-*' -print -quit)"
  if [ "$whom" = run ]; then kill -KILL "$pid"; else kill -KILL -- "-$pid"; fi
  wait "$pid" 2>/dev/null
  only_logo() { [ "$(ls -A "replaced-$whom")" = logo.png ]; }
  wait_for 5 only_logo
  expect_eq "killed before its rename ($whom): the temporary is removed" "$(ls -A "replaced-$whom")" logo.png
  expect_true "killed before its rename ($whom): the old logo stays" cmp -s "replaced-$whom/logo.png" old.png
done

# ---- a batch killed while it writes its logos --------------------------------------
# SIGKILL at a random moment while a batch writes its logos, into a new
# directory and into one whose names hold logos already (which are
# replaced): a logo takes its name the moment it is whole, so the kill
# leaves no temporary file. The next run into a directory would remove a
# dead run's temporaries; here each directory is looked at before that.
line() { # NAME TEXT
  printf '%s|Requested size: 120x60 (Image size: 1 x 1)|Text: %s|Font: DejaVu Sans|Color base: #3272C0' "$1" "$2"
  printf '|3d flag: 0|Color 3d: #C03232|Light: ←|Shadow flag: 0|Color shadow: #20A020'
  printf '|Shadow effect: atop|Extra flag: 0|Extra effect: Motion Blur\n'
}
for ((i = 1; i <= 80; i++)); do line "b_$i.png" "B$i"; done >batch.log
batch_left() { [ -n "$(procs_matching "tazra-render.*--from-log - -j 4 -o $1\$")" ]; }
written_since() { [ -n "$(find "$1" -name 'b_*.png' -newer "$2" -print -quit)" ]; }
temps=""
for ((try = 1; try <= 40; try++)); do
  dir=killed$try
  mkdir "$dir"
  # every other directory holds the logos of an earlier run, which the batch replaces
  [ $((try % 2)) = 0 ] && for ((i = 1; i <= 80; i++)); do cp old.png "$dir/b_$i.png"; done
  touch "stamp$try"
  "$R" --from-log - -j 4 -o "$dir" <batch.log >/dev/null 2>&1 &
  pid=$!
  # the kill comes at a random moment once the batch writes its logos
  wait_for 60 written_since "$dir" "stamp$try" || bad "killed batch $try: it writes a logo within 60 s"
  sleep "0.$((RANDOM % 4))$((RANDOM % 10))"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  batch_gone() { ! batch_left "$dir"; }
  wait_for 10 batch_gone || bad "killed batch $try: its workers end"
  temps+=$(find "$dir" -name '.tazra-*' -printf "$try:%f ")
done
expect_eq "40 batches killed while they write: no temporary file is left" "$temps" ""
finish
