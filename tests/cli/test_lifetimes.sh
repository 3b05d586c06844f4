#!/bin/bash
# test_lifetimes.sh TAZRA_RENDER SLOW_FSYNC_LIBRARY - nothing of a run is
# left running or behind, whatever ends it:
#   - a stop during start-up (a convert that hangs in the font listing)
#     ends every command the run started, the listing's pipeline too;
#   - a batch whose parent is killed (SIGKILL at a random moment) takes its
#     workers with it, and no file is written after the kill;
#   - a closed standard output ends the run as a stop (status 141): no work
#     directory is left, and a batch says after which line it stopped;
#   - a run killed while it flushes its output leaves no temporary file
#     (it has no name until it is linked in), and where the file system
#     lacks nameless files, the next run removes the named one;
#   - on a full work directory, the reasons of a batch run by --jobs 4 are
#     those of --jobs 1, every line's (as root, on a small tmpfs).
# usage: test_lifetimes.sh TAZRA_RENDER SLOW_FSYNC_LIBRARY [full]
# With "full" only the full work directory, a test of its own: it needs
# root and a mount namespace in which a tmpfs can be mounted, and skips
# (77), saying why, where the machine refuses them (a root directory that
# is not a mount point of its own, as in a chroot, refuses unshare -m).
set -u
source "$(dirname "$0")/cli_lib.sh"
SLOW=$2
part=${3:-}

line() { # NAME TEXT
  printf '%s|Requested size: 160x80 (Image size: 1 x 1)|Text: %s|Font: DejaVu Sans|Color base: #3272C0' "$1" "$2"
  printf '|3d flag: 1|Color 3d: #C03232|Light: ←|Shadow flag: 1|Color shadow: #20A020'
  printf '|Shadow effect: atop|Extra flag: 1|Extra effect: Motion Blur\n'
}

# ---- a full work directory -----------------------------------------------------------
if [ "$part" = full ]; then
  [ "$(id -u)" = 0 ] || skip_test "a full work directory: needs root to mount a small tmpfs"
  command -v unshare >/dev/null || skip_test "a full work directory: needs unshare (util-linux)"
  refused=$(unshare -m sh -c 'mount -t tmpfs -o size=200k,mode=700 tmpfs "$1"' sh "$XDG_RUNTIME_DIR" 2>&1) ||
    skip_test "a full work directory: this machine refuses a tmpfs in a mount namespace of its own: $refused"
  for ((i = 1; i <= 12; i++)); do line "full_$i.png" "Full $i"; done >full.log
  for jobs in 1 4; do
    mkdir "full$jobs"
    # the tmpfs filled to its last byte: no stage file of any line fits
    unshare -m sh -c '
      mount -t tmpfs -o size=200k,mode=700 tmpfs "$1" || exit 99
      cat /dev/zero >"$1/ballast" 2>/dev/null
      "$2" --from-log - -j "$3" -o "$4" <"$5" >"$6" 2>"$7"
    ' sh "$XDG_RUNTIME_DIR" "$R" "$jobs" "full$jobs" full.log "full$jobs.out" "full$jobs.err"
    echo $? >"full$jobs.status"
  done
  expect_eq "a full work directory: --jobs 1 exits 1" "$(cat full1.status)" 1
  expect_eq "a full work directory: --jobs 4 exits as --jobs 1 does" "$(cat full4.status)" "$(cat full1.status)"
  expect_eq "a full work directory: each of the 12 lines has its reason" \
    "$(grep -c '^tazra-render: line [0-9]*: ' full1.err)" 12
  # the work directories' names differ from run to run, and from worker to worker
  work_names() { sed -E 's/tazra-render-[0-9]+-[A-Za-z0-9]{6}/WORK/g' "$1"; }
  expect_eq "a full work directory: --jobs 4 gives the reasons of --jobs 1" "$(work_names full4.err)" \
    "$(work_names full1.err)"
  expect_eq "a full work directory: and the report of --jobs 1" "$(work_names full4.out)" "$(work_names full1.out)"
  finish
  exit
fi

# the processes of the session SID (a run started with setsid) that still
# run, ours excepted (a zombie has ended: it only waits for its parent, or
# for init when it was orphaned, to be reaped)
session_procs() {
  local d rest
  for d in /proc/[0-9]*; do
    [ "${d#/proc/}" = "$BASHPID" ] && continue
    rest=$(sed 's/^.*) //' "$d/stat" 2>/dev/null) || continue
    [ "$(awk '{ print $4 }' <<<"$rest")" = "$1" ] && [ "${rest:0:1}" != Z ] && echo "${d#/proc/}"
  done
  return 0
}
session_gone() { [ -z "$(session_procs "$1")" ]; }

# ---- a stop during start-up ------------------------------------------------------
mkdir -p hang/bin
# the stand-in says that the listing has begun (the file "listing") and then
# hangs in it
cat >hang/bin/convert <<END
#!/bin/sh
case "\$*" in *"-list font"*) : >'$work/hang/listing'; exec sleep 1000 ;; esac
exec /usr/bin/convert "\$@"
END
chmod +x hang/bin/convert
for try in 1 2 3 4 5; do
  rm -f hang/listing
  PATH=$work/hang/bin:$PATH setsid "$R" -o hang.png Hello >/dev/null 2>&1 &
  pid=$!
  expect_true "start-up stopped (try $try): the run is in its font listing" wait_for 60 test -e hang/listing
  before=$(session_procs "$pid" | wc -l)
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  expect_eq "start-up stopped (try $try): status 143" "$status" 143
  expect_true "start-up stopped (try $try): of the $before processes of the run none is left" wait_for 2 session_gone "$pid"
done
expect_true "start-up stopped: no work directory left" no_work_left

# ---- a batch whose parent is killed ----------------------------------------------
for ((i = 1; i <= 60; i++)); do line "k_$i.png" "Line $i"; done >batch.log
for try in 1 2 3 4 5; do
  rm -rf killed && mkdir killed
  setsid "$R" --from-log - -j 4 -o killed <batch.log >/dev/null 2>&1 &
  pid=$!
  # once the workers write logos, at a random moment within 0.4 s
  expect_true "a killed batch (try $try): its first logo is written" wait_for 60 sh -c '[ -n "$(ls killed)" ]'
  sleep "0.$((RANDOM % 5))"
  kill -KILL "$pid"
  at_kill=$(ls killed)
  wait "$pid" 2>/dev/null
  # the workers stop their commands and remove their work directories
  # first, which a disk that discards what is freed can make slow
  t0=$(date +%s%N)
  expect_true "a killed batch (try $try): no worker or command is left" wait_for 10 session_gone "$pid"
  echo "     (the last of them ended $((($(date +%s%N) - t0) / 1000000)) ms after the kill had been seen)"
  expect_eq "a killed batch (try $try): no file written after the kill ($(wc -w <<<"$at_kill") before it)" \
    "$(ls killed)" "$at_kill"
done
"$R" --no-3d --no-shadow -o after.png Tazra >/dev/null 2>&1 # removes what the killed runs left
expect_true "a killed batch: the next run removes the work directories" no_work_left

# ---- standard output closed ----------------------------------------------------------
"$R" -o - Hello 2>/dev/null | head -c 10 >/dev/null
expect_eq "-o - | head -c 10: status 141" "${PIPESTATUS[0]}" 141
expect_true "-o - | head -c 10: no work directory left" no_work_left
rm -rf headed && mkdir headed
"$R" --from-log - -j 4 -o headed <batch.log 2>headed.err | head -n 1 >/dev/null
expect_eq "a batch | head -n 1: status 141" "${PIPESTATUS[0]}" 141
said=$(grep -o 'the batch stopped after line [0-9]*' headed.err)
expect_true "a batch | head -n 1: it says after which line it stopped ($(cat headed.err))" test -n "$said"
expect_eq "a batch | head -n 1: the lines written are those it says" "$(ls headed | wc -l)" "${said##* }"
expect_true "a batch | head -n 1: no work directory left" wait_for 2 no_work_left

# ---- killed while the output is flushed ---------------------------------------------
killed_in_fsync() { # OUTPUT_DIR ENV...: a run held in the flush of its output, killed there
  local dir=$1
  shift
  rm -f flushing
  env LD_PRELOAD="$SLOW" TAZRA_SLOW_FSYNC=120 TAZRA_SLOW_FSYNC_IN="$(cd "$dir" && pwd -P)" \
    TAZRA_SLOW_FSYNC_MARK="$work/flushing" "$@" "$R" --no-3d --no-shadow -o "$dir/logo.png" Tazra >/dev/null 2>&1 &
  local p=$!
  expect_true "killed in its flush ($dir): the run flushes its output" wait_for 60 test -e flushing
  kill -KILL "$p"
  wait "$p" 2>/dev/null
}
mkdir nameless named
killed_in_fsync nameless
expect_eq "killed in its flush: nothing is left in the output directory" "$(ls -A nameless)" ""
killed_in_fsync named TAZRA_NO_TMPFILE=1
left=$(ls -A named)
expect_true "killed in its flush without nameless files: its temporary is named by its pid ($left)" \
  grep -qE '^\.tazra-[0-9]+-......$' <<<"$left"
"$R" --no-3d --no-shadow -o named/logo.png Tazra >/dev/null 2>&1
expect_eq "killed in its flush: the next run into that directory removes its temporary" "$(ls -A named)" logo.png
"$R" --no-3d --no-shadow -o after.png Tazra >/dev/null 2>&1
expect_true "killed in its flush: no work directory left" no_work_left

finish
