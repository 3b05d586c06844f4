#!/bin/bash
# startup.sh COMMANDS_FILE - the external commands of Tazra's start-up,
# run as the program runs them: all started at once, then waited for. The
# file holds their texts, each ending in a NUL byte, as bench/run took them
# from a trace of the real program's start-up (lib.sh's shell_commands), so
# nothing of them is written here. Run it from the directory the program
# was started in.
# bench/run times it beside the start-up figure: the commands run while the
# window is being built, and this tells how much of the start-up they could
# account for at most.
# What each command says and how it ends is left to the program, which
# judges their answers (which mpg123 fails where no player is installed);
# the exit status is 0 once all have ended.
set -u
[ $# = 1 ] && [ -s "$1" ] || { echo "usage: startup.sh COMMANDS_FILE (not empty)" >&2; exit 2; }
mapfile -d '' -t commands <"$1"
pids=()
for c in "${commands[@]}"; do
  sh -c "$c" >/dev/null 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
exit 0
