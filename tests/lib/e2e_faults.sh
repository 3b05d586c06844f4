# e2e_faults.sh - what the fault tests add to the end-to-end harness:
# running the program as another user, a PATH of its own made of links to
# the programs it runs, typing any Unicode text, saving and looking at what
# a Save left behind, and markers that a command run from a text or a path
# would create. Source it after check.sh and e2e.sh:
#
#   as_user UID                the next tazra_start runs the program as UID
#                              (its HOME, runtime and probe directories
#                              belong to UID); pass "${run_as[@]}" last to
#                              tazra_start
#   tool_dir DIR               DIR holds links to every program the window
#                              runs (the real ImageMagick among them)
#   silent_player              an mpg123 that plays nothing, on $silent_path
#   type_text TEXT             types TEXT into the entry, any characters
#   save_and_wait              clicks "Save" and waits for its console line
#   save_said                  the console line that followed the last
#                              "Saving file " line
#   saves_of DIR               every tazra_*.png and temporary in DIR, each
#                              with its checksum
#   markers_none WHAT          checks that no marker file exists
#
# None sleeps to synchronise: each waits for the program's answer.

# ---- another user ------------------------------------------------------------

# as_user UID: prepares the directories of the next run for UID and sets
# run_as to the words that start the program as UID (setpriv, no extra
# groups). The test's directory becomes readable for all, so that the
# program can reach what the test made for it. When UID cannot reach the
# program, the probe or the data directory where they are (a checkout
# under /root), the runs from then on use copies of them in the test's
# directory, laid out as an installed program (bin/tazra, and its data in
# share/tazra), so that the copy finds its data as the installed one does.
as_user() {
  local uid=$1 next=$tmp/run$((run_no + 1))
  chmod 755 "$tmp"
  mkdir -p "$next/home" "$next/xdg" "$next/probe"
  chown "$uid:$uid" "$next/home" "$next/xdg" "$next/probe"
  chmod 755 "$next"
  run_as=(setpriv "--reuid=$uid" "--regid=$uid" --clear-groups)
  if ! "${run_as[@]}" sh -c 'test -x "$1" && test -r "$2" && test -r "$3/data/tazra.png"' sh \
    "$bin" "$probe_module" "$src"; then
    local copy=$tmp/as-user
    mkdir -p "$copy/bin" "$copy/share"
    cp "$bin" "$copy/bin/tazra" && cp "$probe_module" "$copy/probe.so" && cp -r "$src/data" "$copy/" &&
      ln -sfn ../data "$copy/share/tazra" &&
      chmod -R a+rX "$copy" || { bad "copies of the program for user $uid"; return 1; }
    echo "     (user $uid cannot reach $src: the program runs from copies in $copy)"
    bin=$copy/bin/tazra
    probe_module=$copy/probe.so
    src=$copy
  fi
}

# ---- a PATH of links -----------------------------------------------------------

# tool_dir DIR: makes DIR hold a symbolic link to each program that the
# window runs through the shell, so that a test can take one away while the
# program runs. convert links to /usr/bin/convert, ImageMagick's own, not to
# a stand-in that an earlier PATH entry may hold. mpg123 is left out: a test
# adds the player it wants.
tool_dir() {
  local dir=$1 t real
  mkdir -p "$dir"
  for t in convert composite fc-list fc-match fc-query file which ln readlink grep cut sort uniq tr timeout awk head; do
    real=$(command -v "$t")
    case $t in convert | composite) [ -x "/usr/bin/$t" ] && real=/usr/bin/$t ;; esac
    [ -n "$real" ] && ln -sf "$real" "$dir/$t"
  done
}

# ---- a silent player ---------------------------------------------------------------

# silent_player: an mpg123 that plays nothing and ends at once, first on
# $silent_path (pass PATH="$silent_path" to tazra_start), for the tests
# whose case is not about sounds: the real player on a machine without a
# sound device tries its outputs for seconds after the test has ended and
# leaves its files in the runtime directory. Any user may run it.
silent_player() {
  mkdir -p "$tmp/silent"
  printf '#!/bin/sh\nexit 0\n' >"$tmp/silent/mpg123"
  chmod 755 "$tmp/silent" "$tmp/silent/mpg123"
  silent_path=$tmp/silent:$PATH
}

# ---- typing ----------------------------------------------------------------------

# type_text TEXT: replaces the entry's text by TEXT and waits until the
# entry holds it. xdotool types a character that the keyboard map lacks
# (Hebrew, combining marks, emoji) by mapping it to a spare key first; the
# next mapping can overtake the key press, most of all on a busy machine,
# and a character is lost. So this types with a pause between keys, and
# types the whole text again, with longer pauses, when the entry did not
# get all of it.
type_text() {
  local delay
  entry_holds() { probe_dump && [ "$(entry_text)" = "$1" ]; }
  for delay in 12 40 100; do
    click_entry
    xdotool key --clearmodifiers ctrl+a BackSpace
    [ -n "$1" ] && xdotool type --delay "$delay" -- "$1"
    wait_for 5 entry_holds "$1" && return 0
  done
  bad "the entry takes the text \"$1\" (it holds \"$(entry_text)\")"
  return 1
}

# ---- Save --------------------------------------------------------------------------


# save_said: the line after the last "Saving file " line ("Save failed: ...",
# "Saved, but no log line: ..." or the next report), and save_target: the
# destination that line named.
save_said() { grep -A1 -F "Saving file " "$out" | tail -n 1; }
save_source() { local l; l=$(grep -F "Saving file " "$out" | tail -n 1); l=${l#Saving file }; printf '%s\n' "${l% to *}"; }
save_target() { local l; l=$(grep -F "Saving file " "$out" | tail -n 1); printf '%s\n' "${l##* to }"; }

# saves_of DIR: every saved logo and every temporary that Save may leave in
# DIR, one a line with its size and checksum.
saves_of() {
  local f
  for f in "$1"/tazra_*.png "$1"/.tazra-save-* "$1"/.*.tmp; do
    [ -e "$f" ] || continue
    printf '%s %s %s\n' "${f##*/}" "$(stat -c %s "$f")" "$(md5sum <"$f" | cut -d' ' -f1)"
  done
}

# ---- markers -----------------------------------------------------------------------

# markers_none WHAT FILE...: checks that none of the marker files exists
# (a command run from a text or a path would have made it).
markers_none() {
  local what=$1 f found=""
  shift
  for f in "$@"; do [ -e "$f" ] && found="$found $f"; done
  expect_eq "$what: no command ran that the text or path made" "${found# }" ""
}

# log_of: the save log as it stands.
log_of() { cat "$home/tazra/log/tazra.log" 2>/dev/null; }

# markers: the paths of the files ($marker_names, in the source directory)
# that a command run from a path or a text would make.
markers() { local m; for m in $marker_names; do echo "$src/$m"; done; }

# failed_save CASE REASON-REGEX: a Save that must fail; checks that it says
# "Save failed: " and the reason on the console and in the status label,
# that the saved logos and the log are as they were (nothing partial left)
# and that the program goes on.
failed_save() {
  local case=$1 reason=$2 saves_before log_before said
  saves_before=$(saves_of "$home/tazra")
  log_before=$(log_of)
  save_and_wait || return 1
  said=$(save_said)
  echo "     ($case: $said)"
  expect_match "$case: the console says \"Save failed: \" and the reason" "$said" "^Save failed: .*$reason"
  expect_eq "$case: the status label says the same" "$(status_text)" "$said"
  expect_eq "$case: the logos saved before are as they were, nothing partial is left" \
    "$(saves_of "$home/tazra")" "$saves_before"
  expect_eq "$case: the log lines are as they were" "$(log_of)" "$log_before"
  expect_true "$case: the program goes on" alive
}
