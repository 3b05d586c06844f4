#!/bin/bash
# The user's directories going wrong under the real window: the save
# directory removed while the program runs, the save directory or the log
# made read-only (for a user other than root, whom permissions do not stop),
# HOME unset (the password database's home, or none: never /tazra), a FIFO, a socket or a directory where the log goes, and HOME
# and XDG_RUNTIME_DIR holding blanks and shell characters. Save either works or says "Save failed: " and a reason that
# names the directory; it never leaves a part of a logo, never runs a
# command that a path made, and works again once the directory is back.
# usage: faults_home.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE   (under tests/lib/with-xvfb)
#
# As root the script runs in a mount namespace of its own, so that the
# password database can be another for the program without touching the
# machine's; without one those cases are skipped.
set -u
if [ "$(id -u)" -eq 0 ] && [ -z "${E2E_MOUNTS:-}" ] && unshare --mount --propagation private true 2>/dev/null; then
  exec env E2E_MOUNTS=1 unshare --mount --propagation private bash "$0" "$@"
fi
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_faults.sh"
e2e_init "$1" "$2" "$3" "$4" faults-home
mounts=${E2E_MOUNTS:-}

# Markers a command run from a path would make in the working directory.
marker_names="tazra-injected-1 tazra-injected-2 tazra-injected-3 tazra-injected-4 tazra-injected-5 tazra-injected-6"
silent_player
trap 'e2e_cleanup; rm -f $(markers)' EXIT

logo_file() { readlink -f "$stage/tazra.png"; }

# save_in_its_second: a Save of the logo on display in a second after the
# last one's: in that second its bytes would be saved and logged already,
# and the Save would be that one done again.
last_second=""
save_in_its_second() {
  wait_for 2 sh -c '[ "$(date +%y%m%d-%H%M%S)" != "$1" ]' sh "$last_second"
  save_and_wait || return 1
  last_second=$(save_target)
  last_second=${last_second##*/tazra_}
  last_second=${last_second:0:13}
}

# good_save CASE: a Save that must work: the logo on
# display under ~/tazra and one more log line that names it.
good_save() {
  local case=$1 lines target
  lines=$(log_of | wc -l)
  save_in_its_second || return 1
  target=$(save_target)
  expect_eq "$case: Save says nothing went wrong" "$(save_said | grep -c -e '^Save failed' -e '^Saved, but')" 0
  expect_true "$case: the saved file is the logo on display" saved_logo "$target" "$(logo_file)"
  expect_eq "$case: one more log line, naming it" "$(log_of | wc -l) $(log_of | tail -n 1 | cut -d'|' -f1)" \
    "$((lines + 1)) $target"
}

# ---- the save directory removed while the program runs ---------------------------
case="the save directory removed"
tazra_start PATH="$silent_path" || { finish; exit 1; }
probe_at_rest
create_and_wait
good_save "$case, before"
rm -rf "$home/tazra"
failed_save "$case" "$home/tazra"
expect_true "$case: Save makes no directory of its own" test ! -e "$home/tazra"
mkdir -p "$home/tazra/log"
good_save "$case, then made again"
tazra_kill

# ---- read-only directories, as a user whom permissions bind ----------------------
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv >/dev/null; then as_user 65534; else run_as=(skip); fi
fi
if [ "${run_as[0]:-}" = skip ]; then
  skip "read-only directories and HOME unset: root needs setpriv to run the program as another user"
else
  case="a read-only save directory"
  tazra_start PATH="$silent_path" "${run_as[@]}" || { finish; exit 1; }
  probe_at_rest
  create_and_wait
  good_save "$case, before"
  chmod 555 "$home/tazra"
  failed_save "$case" "$home/tazra"
  chmod 755 "$home/tazra"
  good_save "$case, writable again"

  # the log can no longer be written: the logo is kept, and Save says that
  # it has no log line
  case="a read-only log"
  chmod 444 "$home/tazra/log/tazra.log"
  log_before=$(log_of)
  save_in_its_second
  said=$(save_said)
  echo "     ($case: $said)"
  target=$(save_target)
  expect_true "$case: the logo is saved all the same" saved_logo "$target" "$(logo_file)"
  expect_match "$case: the console says that the log line is missing, and why" "$said" \
    "^Saved, but no log line: .*$home/tazra/log/tazra.log.*Permission denied"
  expect_match "$case: so does the status label" "$(status_text)" '\(saved as tazra_[0-9-]+\.png, not logged\)$'
  expect_eq "$case: the log is as it was" "$(log_of)" "$log_before"
  expect_eq "$case: no temporary is left" "$(saves_of "$home/tazra" | grep -vc '^tazra_')" 0
  chmod 644 "$home/tazra/log/tazra.log"
  tazra_kill

  # HOME unset: the home directory is the one the password database gives
  # the user, never /tazra; without one, Save says why. The program runs as
  # user 65534; where a mount namespace allows it, the database it reads is
  # a copy that gives that user the run's home, or no entry at all.
  if [ ${#run_as[@]} -eq 0 ] || [ -z "$mounts" ]; then
    skip "HOME unset: needs root (to run as another user) and a mount namespace (for its password database)"
  else
    existed=$(test -e /tazra && echo yes || echo no)
    for case in "HOME unset, a home in the password database" "HOME unset, no home in the password database"; do
      as_user 65534
      pw_home=$tmp/run$((run_no + 1))/home
      if [ "$case" = "HOME unset, a home in the password database" ]; then
        awk -F: -v OFS=: -v h="$pw_home" '$3 == 65534 { $6 = h } { print }' /etc/passwd >"$tmp/passwd"
      else
        awk -F: '$3 != 65534' /etc/passwd >"$tmp/passwd"
      fi
      chmod 644 "$tmp/passwd"
      mount --bind "$tmp/passwd" /etc/passwd
      tazra_start PATH="$silent_path" env -u HOME "${run_as[@]}" || { umount /etc/passwd; finish; exit 1; }
      probe_at_rest
      create_and_wait
      expect_match "$case: Create works" "$(status_text)" '^Image size: [0-9]+ x [0-9]+$'
      if [ "$case" = "HOME unset, a home in the password database" ]; then
        expect_true "$case: start-up makes ~/tazra/log there" test -d "$pw_home/tazra/log"
        good_save "$case"
        expect_eq "$case: the logo goes under that home" "$(dirname "$(save_target)")" "$pw_home/tazra"
      else
        failed_save "$case" "no home directory to save in: HOME is not set and the password database names none for user 65534"
      fi
      [ "$existed" = no ] && expect_true "$case: nothing is made at /tazra" test ! -e /tazra
      expect_true "$case: the program goes on" alive
      tazra_kill
      umount /etc/passwd
    done
  fi
fi

# ---- things that are no file at the log's path -------------------------------------
# A FIFO nobody reads (which an open that waits would hold up for good), a
# FIFO that a reader holds open, a socket and a directory: Save keeps the
# logo at once, writes nothing into them, and says it has no log line.
tazra_start PATH="$silent_path" || { finish; exit 1; }
probe_at_rest
create_and_wait
log=$home/tazra/log/tazra.log
for kind in "a FIFO without a reader" "a FIFO with a reader" "a socket" "a directory"; do
  rm -rf "$log"
  reader=
  case $kind in
  "a FIFO"*) mkfifo "$log" ;;
  # bound by its name in its own directory: a socket's path has room for
  # 108 bytes only, less than a long TMPDIR gives the whole path
  "a socket") (cd "${log%/*}" && perl -MSocket -e 'socket(S, PF_UNIX, SOCK_STREAM, 0) && bind(S, pack_sockaddr_un($ARGV[0])) or die "$!\n"' "${log##*/}") ;;
  "a directory") mkdir "$log" ;;
  esac
  if [ "$kind" = "a FIFO with a reader" ]; then
    cat "$log" >"$tmp/read-from-fifo" &
    reader=$!
  fi
  wait_for 2 sh -c '[ "$(date +%y%m%d-%H%M%S)" != "$1" ]' sh "$last_second"
  # a Save that waited on the thing (a FIFO's open waits for a reader)
  # would hold the window's main loop: the Save's end is the window
  # answering the probe again (save_and_wait)
  t0=$(date +%s%N)
  save_in_its_second || { bad "$kind at the log's path: Save ends, the window answering again"; continue; }
  took=$((($(date +%s%N) - t0) / 1000000))
  echo "     ($kind: Save took $took ms: $(save_said))"
  ok "$kind at the log's path: Save ends, the window answering again (in $took ms)"
  expect_true "$kind: the logo is saved" saved_logo "$(save_target)" "$(logo_file)"
  expect_match "$kind: the console says why there is no log line" "$(save_said)" \
    "^Saved, but no log line: cannot (write|open) .*tazra.log"
  expect_match "$kind: the status says it" "$(status_text)" '\(saved as tazra_[0-9-]+\.png, not logged\)$'
  expect_true "$kind: the program goes on" alive
  if [ -n "$reader" ]; then
    kill "$reader" 2>/dev/null
    wait "$reader" 2>/dev/null
    expect_eq "$kind: nothing was written into it" "$(wc -c <"$tmp/read-from-fifo")" 0
  fi
done
rm -rf "$log"
tazra_kill

# ---- blanks and shell characters in HOME and XDG_RUNTIME_DIR ----------------------
case="HOME with blanks and shell characters"
weird_home="$tmp/my home \$(touch tazra-injected-1) \`touch tazra-injected-2\`; touch tazra-injected-3 'it\"s' &"
weird_xdg="$tmp/run time \$(touch tazra-injected-4)|touch tazra-injected-5 && touch tazra-injected-6 \$HOME"
mkdir -p "$weird_home" "$weird_xdg"
chmod 700 "$weird_xdg"
tazra_start PATH="$silent_path" HOME="$weird_home" XDG_RUNTIME_DIR="$weird_xdg" || { finish; exit 1; }
home=$weird_home
stage=$weird_xdg/tazra/window-$pid
probe_at_rest
expect_true "$case: start-up makes ~/tazra/log" test -d "$home/tazra/log"
expect_eq "$case: the stage directory is in the runtime directory" "$(stat -c %a "$stage" 2>&1)" 700
create_and_wait
expect_match "$case: Create works" "$(status_text)" '^Image size: [0-9]+ x [0-9]+$'
expect_eq "$case: the result link is in the stage directory" "$(logo_file)" "$stage/shadow-3d-tst.png"
good_save "$case"
expect_eq "$case: Save took the logo from the stage directory" "$(save_source)" "$stage/shadow-3d-tst.png"
markers_none "$case" $(markers)
tazra_kill

finish
