#!/bin/bash
# test_stops.sh TAZRA_RENDER SIG_DEFAULT - a run stopped while ImageMagick
# works (Motion Blur at 800x800): SIGINT at its default disposition, as at a
# terminal, SIGTERM and SIGHUP each end it with 128 + the signal's number,
# stop the convert that was running, write no output and leave no work
# directory. SIGINT ignored from the start (a background job of a script)
# stays ignored. A run killed with SIGKILL cannot clean up: the next run
# removes its work directory.
set -u
source "$(dirname "$0")/cli_lib.sh"
[ -x "$SIG_DEFAULT" ] || { echo "usage: test_stops.sh TAZRA_RENDER SIG_DEFAULT"; exit 2; }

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
finish
