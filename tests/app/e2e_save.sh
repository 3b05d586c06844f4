#!/bin/bash
# "Save" in the real program, end to end: the saved logo is the logo (its pixels, its recipe inside) of
# the one on display under a time-stamped name, which the status names once
# (also after a second Save), the log line holds the twelve fields in order,
# HOME /root logs the bare file name, Save before any Create files nothing,
# and a Save that cannot be done (no logo behind the link,
# no directory, a directory that cannot be written, a full disk) leaves
# nothing behind, logs nothing, plays nothing and says why.
# usage: e2e_save.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE [mounts]   (under tests/lib/with-xvfb)
#
# With "mounts" only the cases that mount a file system for the program:
# a read-only directory (as root, whom permissions do not stop), a full
# disk and HOME /root. They run as root in a mount namespace of their own,
# without touching the machine's, and skip (77), saying why, where the
# machine refuses one (no root, or a root directory that is not a mount
# point of its own, as in a chroot). Without it, every other case, and the
# read-only directory for a user whom permissions bind.
set -u
. "$1/tests/lib/check.sh"
part=${5:-plain}
if [ "$part" = mounts ] && [ -z "${E2E_MOUNTS:-}" ]; then
  in_own_mounts "the mounted cases" "$0" "$@"
fi
. "$1/tests/lib/e2e.sh"
e2e_init "$1" "$2" "$3" "$4" "save-$part"
mounts=${E2E_MOUNTS:-}

sound_spy
# What ~/tazra holds: every path, and the checksum of every file.
listing() { find "$home/tazra" 2>/dev/null | sort; find "$home/tazra" -type f -exec md5sum {} + 2>/dev/null | sort; }
chimes() { grep -cxF "$src/data/chime.mp3" "$sounds"; }
stamp_now() { date +%y%m%d-%H%M%S; }
color_of() {
  at $colors_x "$1" type=GtkColorButton | field color |
    awk '{ printf "#%s%s%s\n", substr($0, 2, 2), substr($0, 6, 2), substr($0, 10, 2) }'
}

last_saving_line() { grep -F "Saving file " "$out" | tail -n 1; }

# The log line that the settings on the window give for a saved logo.
expected_log_line() { # PATH-AS-LOGGED SIZE-FIELD TEXT
  printf '%s|Requested size: %s|Text: %s|Font: %s|Color base: %s|3d flag: %s|Color 3d: %s|Light: %s|Shadow flag: %s|Color shadow: %s|Shadow effect: %s|Extra flag: %s|Extra effect: %s\n' \
    "$1" "$2" "$3" "$(rows "$(widgets type=GtkTreeView | field id)" | sed -n "$(($(widgets type=GtkTreeView | field selected) + 1))p")" \
    "$(color_of 50)" "$(at 240 75 | field active)" "$(color_of 75)" "$(at 372 101 type=GtkComboBox | field text)" \
    "$(at 240 101 | field active)" "$(color_of 101)" "$(at 326 75 type=GtkComboBox | field text)" \
    "$(at 240 126 | field active)" "$(at 372 126 type=GtkComboBox | field text)"
}

# check_saved CASE SOURCE: the last Save copied SOURCE under a stamp of the
# time of the click ($t_before .. $t_after); sets $saved and $name.
check_saved() {
  local case=$1 source=$2
  local line dest
  line=$(last_saving_line)
  dest=${line##* to }
  saved=$dest
  name=${dest##*/}
  expect_eq "$case: the console names the logo and where it goes" "$line" "Saving file $source to $home/tazra/$name"
  # a different logo saved earlier in the same second keeps its name; this
  # one then gets -2, -3 ...
  expect_match "$case: the name is tazra_YYMMDD-HHMMSS.png or tazra_YYMMDD-HHMMSS-N.png" "$name" \
    '^tazra_[0-9]{6}-[0-9]{6}(-[2-9]|-[1-9][0-9]+)?\.png$'
  local stamp=${name#tazra_}
  stamp=${stamp%.png}
  stamp=${stamp:0:13}
  expect_true "$case: the stamp $stamp is the time of the click ($t_before .. $t_after)" \
    test ! "$stamp" \< "$t_before" -a ! "$stamp" \> "$t_after"
  expect_true "$case: the saved file is the logo of $source, its recipe inside" saved_logo "$dest" "$source"
  expect_eq "$case: the saved file may be read by all, written by its owner" "$(stat -c %a "$dest" 2>&1)" \
    "$(printf '%o' $((0666 & ~$(umask))))"
  expect_eq "$case: no temporary file is left" "$(find "$home/tazra" -maxdepth 1 -name '.*' ! -name . | wc -l)" 0
}

tazra_start PATH="$spy_path" || { finish; exit 1; }
probe_at_rest
log=$home/tazra/log/tazra.log

# ---- Save before any Create files nothing ---------------------------------------
# The start picture on display is no logo.
if [ "$part" = plain ]; then
  click_save
  probe_at_rest
  expect_eq "Save before Create: the status label asks for a logo" "$(status_text)" "Create a logo first, then Save."
  expect_eq "Save before Create: nothing in ~/tazra but the log directory" "$(listing)" \
    "$home/tazra
$home/tazra/log"
  expect_eq "Save before Create: no console line" "$(console_count "Saving file ")" 0
fi

# ---- Create, Save, Save --------------------------------------------------------
create_and_wait
size=$(identify -format '%w x %h' "$stage/tazra.png")
logo=$(readlink -f "$stage/tazra.png")
for round in 1 2; do
  # a Save of the same logo in the same second is that one done again
  [ "$round" = 2 ] && wait_for 2 sh -c '[ "$(date +%y%m%d-%H%M%S)" != "$1" ]' sh "$t_after"
  t_before=$(stamp_now)
  save_and_wait
  t_after=$(stamp_now)
  check_saved "Save $round after Create" "$logo"
  expect_eq "Save $round after Create: the status label shows the size and the file, once" "$(status_text)" \
    "Image size: $size (saved as $name)"
  expect_eq "Save $round after Create: the log line" "$(tail -n 1 "$log")" \
    "$(expected_log_line "$saved" "400x250 (Image size: $size)" Tazra)"
done
expect_eq "two saves in two seconds, two log lines" "$(wc -l <"$log")" 2
expect_eq "every log line has the path and twelve fields, in order" \
  "$(awk -F'|' '{ l = NF; for (i = 2; i <= NF; i++) l = l " " substr($i, 1, index($i, ":")) ; print l }' "$log" | sort -u)" \
  "13 Requested size: Text: Font: Color base: 3d flag: Color 3d: Light: Shadow flag: Color shadow: Shadow effect: Extra flag: Extra effect:"

# ---- failures leave nothing, log nothing, play nothing, and say why ------------
# Each case breaks one thing, saves, and mends it again.
break_source() { rm -f "$logo"; }
mend_source() { create_and_wait; logo=$(readlink -f "$stage/tazra.png"); }
break_dir() { mv "$home/tazra" "$home/tazra.away"; }
mend_dir() { mv "$home/tazra.away" "$home/tazra"; }
break_rights() {
  if [ -n "$mounts" ]; then
    mount --bind "$home/tazra" "$home/tazra" && mount -o remount,bind,ro "$home/tazra"
  else
    chmod 555 "$home/tazra"
  fi
}
mend_rights() { if [ -n "$mounts" ]; then umount "$home/tazra"; else chmod 755 "$home/tazra"; fi; }
# A disk with less room left than the logo on display needs (whole pages
# of 4 KiB, as tmpfs counts): the copy is cut short.
break_disk() {
  local bytes room
  bytes=$(stat -L -c %s "$logo")
  room=$(((bytes + 4095) / 4096 * 4096 - 4096))
  mv "$home/tazra" "$home/tazra.away"
  mkdir "$home/tazra"
  mount -t tmpfs -o size=64m tazra-full "$home/tazra" || return 1
  mkdir "$home/tazra/log"
  cp "$home/tazra.away/log/tazra.log" "$home/tazra/log/"
  dd if=/dev/zero of="$home/tazra/filler" bs=4k 2>/dev/null
  [ "$room" -gt 0 ] && truncate -s "-$room" "$home/tazra/filler"
  echo "     (a full disk: the logo has $bytes bytes; $room left for it)"
}
mend_disk() { umount "$home/tazra" && rmdir "$home/tazra" && mv "$home/tazra.away" "$home/tazra"; }

#  case | needs (mounts: a mount namespace; rights: permissions that bind) | break | mend
failure_cases="no logo behind the link|-|break_source|mend_source
no save directory|-|break_dir|mend_dir
a read-only save directory|rights|break_rights|mend_rights
a full disk|mounts|break_disk|mend_disk"
chimes_before=$(chimes)
while IFS='|' read -r case needs breaker mender; do
  # each case in one of the two parts: the read-only directory with a mount
  # for root, with permissions for another user
  case $needs in
  -) [ "$part" = plain ] || continue ;;
  mounts) [ "$part" = mounts ] || continue ;;
  rights) if [ "$(id -u)" -eq 0 ]; then [ "$part" = mounts ] || continue; else [ "$part" = plain ] || continue; fi ;;
  esac
  $breaker || { bad "$case: could not be set up"; continue; }
  listing_before=$(listing)
  log_before=$(cat "$home/tazra/log/tazra.log" 2>/dev/null)
  save_and_wait
  said=$(grep -A1 -F "Saving file " "$out" | tail -n 1)
  expect_match "$case: the console says \"Save failed: \" and why" "$said" '^Save failed: .{8,}'
  expect_eq "$case: the status label says the same" "$(status_text)" "$said"
  final=$(last_saving_line)
  final=${final##* to }
  if grep -qxF -- "$final" <<<"$listing_before"; then
    echo "     ($case: an earlier Save of the same second made $final)"
  else
    expect_true "$case: nothing is left under the final name" test -n "$final" -a ! -e "$final"
  fi
  expect_eq "$case: nothing new or changed in ~/tazra" "$(listing)" "$listing_before"
  expect_eq "$case: no log line is written" "$(cat "$home/tazra/log/tazra.log" 2>/dev/null)" "$log_before"
  echo "     ($case: $said)"
  $mender || bad "$case: could not be mended"
done <<<"$failure_cases"

# A good Save after the failures: it works again, and only it plays the chime.
t_before=$(stamp_now)
save_and_wait
t_after=$(stamp_now)
check_saved "Save after the failures" "$logo"
if [ -n "$real_mpg123" ]; then
  expect_true "only the good Save after the failures plays the chime" \
    wait_for 10 sh -c '[ "$(grep -c chime "$1")" -ge "$2" ]' sh "$sounds" $((chimes_before + 1))
  expect_eq "... and none of the failed ones" "$(chimes)" $((chimes_before + 1))
fi
expect_eq "no sound player's output reaches the console" "$(grep -ci -e mpg123 -e decoding "$out" "$err" | awk -F: '{ s += $NF } END { print s }')" 0
tazra_kill

# ---- HOME /root logs the bare file name ------------------------------------------
# The mount hides what lies under /root, the checkout too when it is a
# clone there: the program runs from copies of itself, its probe and its
# data in the test's directory.
if [ "$part" = mounts ]; then
  mkdir -p "$tmp/root-home" "$tmp/outside"
  cp "$bin" "$tmp/outside/tazra" && cp "$probe_module" "$tmp/outside/probe.so" && cp -r "$src/data" "$tmp/outside/" ||
    bad "copies of the program outside /root"
  bin=$tmp/outside/tazra probe_module=$tmp/outside/probe.so src=$tmp/outside
  mount --bind "$tmp/root-home" /root
  tazra_start PATH="$spy_path" HOME=/root || { finish; exit 1; }
  home=/root
  probe_at_rest
  create_and_wait
  t_before=$(stamp_now)
  save_and_wait
  t_after=$(stamp_now)
  check_saved "HOME /root" "$(readlink -f "$stage/tazra.png")"
  size=$(identify -format '%w x %h' "$stage/tazra.png")
  expect_eq "HOME /root: the log line begins with the bare file name" "$(cat /root/tazra/log/tazra.log)" \
    "$(expected_log_line "$name" "400x250 (Image size: $size)" Tazra)"
  tazra_kill
  umount /root
fi

finish
