#!/bin/bash
# A disk that cannot take what the real program writes: the save directory
# on a small file system that runs full, a full stage directory during
# Create, and a file-size limit put on the running program. Each Save that
# cannot be written says "Save failed: " and the reason on the console and
# in the status label, leaves the logos and log lines saved before it as
# they were, and leaves nothing partial: no temporary file, no empty or
# short tazra_*.png. A Save after the disk has room again works. A Create
# whose stage file does not fit shows, and Save keeps, only a whole logo.
# Every budget (the room left on a disk, the limit) is measured from what
# the program wrote for the same logo, whatever the fonts make of it.
# usage: faults_disk.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE [space|limit]   (under tests/lib/with-xvfb)
#
# "space" (the full disks) runs as root in a mount namespace of its own and
# mounts the small file systems there; where the machine refuses one (no
# root, or a root directory that is not a mount point of its own, as in a
# chroot) it skips (77) and says why. "limit" (the default) needs neither.
set -u
. "$1/tests/lib/check.sh"
part=${5:-limit}
if [ "$part" = space ] && [ -z "${E2E_MOUNTS:-}" ]; then
  in_own_mounts "the full disks" "$0" "$@"
fi
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_faults.sh"
e2e_init "$1" "$2" "$3" "$4" "faults-disk-$part"

# tmpfs_at DIR MODE: a file system of 64 MiB of its own at DIR (the room left is
# set later, from what the program writes); skips the test where the
# machine refuses the mount.
tmpfs_at() {
  local refused
  refused=$(mount -t tmpfs -o size=64m,mode="$2" tazra-faults "$1" 2>&1) ||
    skip_test "the full disks: this machine refuses a tmpfs in the mount namespace: $refused"
}
# leave_room DIR BYTES: fills the file system of DIR up to BYTES left
# (whole pages of 4 KiB, as tmpfs counts).
leave_room() {
  dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null
  [ "$2" -gt 0 ] && truncate -s "-$2" "$1/filler"
  return 0
}
pages() { echo $(((($1 + 4095) / 4096) * 4096)); }

sound_spy

# make_logo TEXT: a Create of TEXT, then a Save of it; keeps a copy of the
# logo in $tmp/good/ and checks that the Save worked. A Save names its file
# by the second, and one of the same second replaces the one before, so
# each waits for a second of its own.
mkdir -p "$tmp/good"
last_stamp=""
new_second() { [ "$(date +%y%m%d-%H%M%S)" != "$last_stamp" ]; }
make_logo() {
  type_text "$1"
  create_and_wait || return 1
  wait_for 2 new_second
  save_and_wait || return 1
  last_stamp=$(save_target)
  last_stamp=${last_stamp##*/tazra_}
  last_stamp=${last_stamp%.png}
  local target
  target=$(save_target)
  if [ -f "$target" ] && saved_logo "$target" "$(readlink -f "$stage/tazra.png")"; then
    cp "$target" "$tmp/good/"
    ok "the logo of \"$1\" is saved"
  else
    bad "the logo of \"$1\" is saved (said: $(save_said))"
  fi
}

# good_save CASE: a Save that must work again.
good_save() {
  local what=$1 count_before
  count_before=$(saves_of "$home/tazra" | grep -c '^tazra_')
  wait_for 2 new_second
  save_and_wait || return 1
  local target
  target=$(save_target)
  last_stamp=${target##*/tazra_}
  last_stamp=${last_stamp%.png}
  expect_true "$what: a Save works again" saved_logo "$target" "$(readlink -f "$stage/tazra.png")"
  expect_eq "$what: ... and adds one logo and one log line" \
    "$(saves_of "$home/tazra" | grep -c '^tazra_') $(log_of | wc -l)" "$((count_before + 1)) $((count_before + 1))"
}

if [ "$part" = space ]; then
  # ---- a full disk ------------------------------------------------------------------
  # The save directory is a file system of its own; two logos are saved on
  # it, then a file fills it up to less room than the next logo needs.
  next=$tmp/run$((run_no + 1))
  mkdir -p "$next/home/tazra"
  tmpfs_at "$next/home/tazra" 755
  tazra_start PATH="$spy_path" || { finish; exit 1; }
  probe_at_rest
  make_logo "First"
  make_logo "Second logo"
  case="a full disk"
  type_text "Third, never saved"
  create_and_wait
  logo_bytes=$(stat -L -c %s "$stage/tazra.png")
  room=$((($(pages "$logo_bytes") - 4096)))
  leave_room "$home/tazra" "$room"
  echo "     ($case: the logo has $logo_bytes bytes; $room left for it)"
  failed_save "$case" "cannot write $home/tazra/tazra_[0-9-]*\\.png: no space left in $home/tazra$"
  expect_eq "$case: the logos saved before are as they were saved" \
    "$(cd "$tmp/good" && md5sum tazra_*.png)" "$(cd "$home/tazra" && md5sum tazra_*.png)"
  expect_eq "$case: ... and have their two log lines" "$(log_of | cut -d'|' -f1 | sed 's|.*/||')" \
    "$(cd "$tmp/good" && ls tazra_*.png)"
  rm -f "$home/tazra/filler"
  good_save "$case"
  tazra_kill
  umount "$home/tazra"

  # ---- a full stage directory during Create -------------------------------------------
  # The stage files live on a file system of their own with room for the
  # base image and less than the 3D stage needs: ImageMagick leaves the 3D
  # file cut short; the program must not show it, nor Save it, as a logo.
  # A first run on the plain disk measures both stages of the same logo.
  case="a full stage directory"
  tazra_start PATH="$spy_path" || { finish; exit 1; }
  probe_at_rest
  create_and_wait
  base_bytes=$(stat -c %s "$stage/tst.png" 2>/dev/null || echo 0)
  shade_bytes=$(stat -c %s "$stage/3d-tst.png" 2>/dev/null || echo 0)
  tazra_kill
  room=$(($(pages "$base_bytes") + 4096))
  echo "     ($case: the base image has $base_bytes bytes, the 3D stage $shade_bytes; $room left for them)"
  expect_true "$case: the first run wrote both stages" test "$base_bytes" -gt 0 -a "$shade_bytes" -gt 0
  [ "$shade_bytes" -gt 4096 ] || skip_test "$case: the 3D stage ($shade_bytes bytes) fits in the page left beside the base image"
  next=$tmp/run$((run_no + 1))
  mkdir -p "$next/xdg"
  tmpfs_at "$next/xdg" 700
  tazra_start PATH="$spy_path" || { finish; exit 1; }
  probe_at_rest
  leave_room "$xdg" "$room"
  create_and_wait
  shown=$(readlink -f "$stage/tazra.png")
  echo "     ($case: $(status_text); the link names ${shown##*/})"
  whole_png() { [ "$(tail -c 12 "$1" | od -An -tx1 | tr -d ' \n')" = 0000000049454e44ae426082 ]; }
  expect_true "$case: the logo on display is a whole PNG" whole_png "$shown"
  expect_match "$case: the status label says which stage failed, and that the disk is full" "$(status_text)" \
    "^Image size: [0-9]+ x [0-9]+ \\(the 3D effect failed: no space left in $xdg/.*; the logo is shown without it\\)\$"
  expect_eq "$case: the image area shows that logo" "$(image_pixels)" "$(identify -format '%w,%h' "$shown" 2>&1)"
  save_and_wait
  # no room for the recipe beside the stages: the logo is saved as it is
  expect_true "$case: Save saves that whole logo" same_pixels "$(save_target)" "$shown"
  expect_match "$case: ... and says it holds no recipe" "$(status_text)" ", no recipe inside\\)$"
  tazra_kill
  umount "$xdg"
  finish
  exit
fi

# ---- a file-size limit -------------------------------------------------------------
# The running program may write no file as large as the logo, with its
# recipe or without: the soft limit (which the user may raise again) is
# one byte less than the smaller of the logo on display and what a Save of
# it wrote, measured here from one, as ImageMagick's PNGs differ in size
# from one version to the next (a Save of it in another second writes as
# many bytes: its recipe names a file of the same length). Its console output, its log and the probe's answers (written
# from inside the program) stay below it, with room for what a Save adds
# to them.
case="a file-size limit"
tazra_start PATH="$spy_path" || { finish; exit 1; }
probe_at_rest
make_logo "Limited"
make_logo "Too big" # big glyphs: a logo that leaves the console, log and probe far below the limit
size=$(stat -c %s "$(save_target)")
shown_size=$(stat -L -c %s "$stage/tazra.png")
[ "$shown_size" -lt "$size" ] && size=$shown_size
limit=$((size - 1))
echo "     ($case: the logo has $size bytes; console $(stat -c %s "$out"), probe $(stat -c %s "$dump"), log $(stat -c %s "$home/tazra/log/tazra.log"))"
for f in "$out" "$dump" "$home/tazra/log/tazra.log"; do
  [ "$(stat -c %s "$f")" -lt $((limit - 4096)) ] ||
    bad "$case: $f ($(stat -c %s "$f") bytes) stays 4 KiB below the limit of $limit bytes"
done
prlimit --pid "$pid" --fsize="$limit:unlimited"
wait_for 2 new_second # in the second of the last Save, this one would be that one, saved already
failed_save "$case" "File too large"
prlimit --pid "$pid" --fsize=unlimited:unlimited
good_save "$case"

# The limit falls inside the next log line: the logo fits, the line does
# not. The part of the line that fitted is taken back, so the log still
# ends in a whole line, and Save says that the logo has no log line.
case="a file-size limit inside the log line"
log=$home/tazra/log/tazra.log
line=$(tail -n 1 "$log")
while [ "$(stat -c %s "$log")" -lt $((size * 2)) ]; do printf '%s\n' "$line" "$line" "$line" "$line" >>"$log"; done
log_before=$(log_of)
prlimit --pid "$pid" --fsize="$(($(stat -c %s "$log") + 40)):unlimited"
wait_for 2 new_second # in the second of the last Save, this one would be that one, logged already
save_and_wait
said=$(save_said)
echo "     ($case: $said)"
prlimit --pid "$pid" --fsize=unlimited:unlimited
expect_true "$case: the logo is saved" saved_logo "$(save_target)" "$(readlink -f "$stage/tazra.png")"
expect_match "$case: Save says that it has no log line, and why" "$said" "^Saved, but no log line: .*File too large"
expect_match "$case: so does the status label" "$(status_text)" '\(saved as tazra_[0-9-]+\.png, not logged\)$'
expect_eq "$case: the log is as it was, no part of a line added" "$(log_of | md5sum)" "$(printf '%s\n' "$log_before" | md5sum)"
expect_true "$case: the program goes on" alive
tazra_kill

finish
