#!/bin/bash
# The stage directory taken before the program starts: $XDG_RUNTIME_DIR/tazra
# made by another user (with links planted in it that a careless program
# would write through), a symbolic link planted in its place, a file in its
# place, and, without XDG_RUNTIME_DIR and TMPDIR, /tmp/tazra-<uid> planted
# by another user. Each time the program takes a fresh private directory of
# its own (in the next directory for work files: TMPDIR after the runtime
# directory, /tmp itself when it is the only one) and Create and Save work
# through the real window; nothing planted is read, written or followed.
# usage: faults_stage.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE [root]   (under tests/lib/with-xvfb)
# With "root" only the cases planted by another user, which need root and
# skip (77) without; without it the others.
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_faults.sh"
part=${5:-plain}
is_root=$(test "$(id -u)" -eq 0 && echo yes)
[ "$part" = root ] && [ -z "$is_root" ] && skip_test "the stage directory planted by another user: needs root"
e2e_init "$1" "$2" "$3" "$4" "faults-stage-$part"

# The user of the case without XDG_RUNTIME_DIR: as root a user id of this
# run alone, that no account has and whose /tmp/tazra-<uid> this run made
# (an empty directory, made at once or not at all, which the case replaces
# with its planting), so that no one else's /tmp/tazra-<uid> is touched and
# two runs at once (two checkouts) never share one.
spare_uid= planted_tmp=
claim_spare_uid() {
  local try uid
  for try in 1 2 3 4 5; do
    uid=$(unused_uid) || return 1
    mkdir -m 700 "/tmp/tazra-$uid" 2>/dev/null || continue
    spare_uid=$uid planted_tmp=/tmp/tazra-$uid
    return 0
  done
  return 1
}
silent_player
trap 'e2e_cleanup; [ -n "$planted_tmp" ] && { rm -f "$planted_tmp"; rmdir "$planted_tmp"; } 2>/dev/null' EXIT
if [ "$part" = root ]; then
  claim_spare_uid || { bad "a user id of this run's own, with /tmp/tazra-<uid> free"; finish; exit 1; }
fi

# What an attacker left: a victim file that a write through a planted link
# would change, and a picture that a read through one would show.
mkdir -p "$tmp/attacker"
echo "the attacker's file" >"$tmp/victim"
convert -size 321x99 xc:red "$tmp/bait.png" # not the start image's size
plant_links() { # DIR: links in DIR to the victim (as stage files) and the bait (as the result link)
  local f
  for f in tst.png 3d-tst.png shadow-tst.png shadow-3d-tst.png 3dex-tst.png; do ln -s "$tmp/victim" "$1/$f"; done
  ln -s "$tmp/bait.png" "$1/tazra.png"
}
state_of_plants() {
  md5sum "$tmp/victim" "$tmp/bait.png"
  find "$tmp/attacker" "$plant" -printf '%p %y %U %m %s %l\n' 2>/dev/null | sort
}

plant_foreign_dir() {
  mkdir -m 777 "$plant"
  plant_links "$plant"
  [ -n "$is_root" ] && chown -h 65534:65534 "$plant" "$plant"/*
}
plant_link() {
  # a directory of our own behind it, so only the link itself gives it away
  chmod 700 "$tmp/attacker"
  ln -s "$tmp/attacker" "$plant"
}
plant_file() { echo "not a directory" >"$plant"; }
plant_foreign_link() {
  chmod 777 "$tmp/attacker"
  chown 65534:65534 "$tmp/attacker"
  ln -s "$tmp/attacker" "$plant"
  chown -h 65534:65534 "$plant"
}

#  case | who runs the program (self, or spare: the spare user without XDG_RUNTIME_DIR) | planting
cases="a directory of another user with links in it|self|plant_foreign_dir
a symbolic link in its place|self|plant_link
a file in its place|self|plant_file
/tmp/tazra-<uid> planted by another user as a link|spare|plant_foreign_link"
n=0
while IFS='|' read -r case who planter; do
  n=$((n + 1))
  if [ "$planter" = plant_foreign_dir ] || [ "$who" = spare ]; then needs=root; else needs=plain; fi
  [ "$needs" = "$part" ] || continue
  rm -rf "$tmp/attacker" && mkdir -p "$tmp/attacker"
  fresh_root=$tmp/fresh-$n
  mkdir -p "$fresh_root"
  if [ "$who" = spare ]; then
    as_user "$spare_uid"
    uid=$spare_uid
    plant=$planted_tmp
    fresh_root=/tmp
    rmdir "$plant" # this run's claim on the path
    $planter
    before=$(state_of_plants)
    tazra_start PATH="$silent_path" env -u XDG_RUNTIME_DIR -u TMPDIR "${run_as[@]}" || continue
  else
    uid=$(id -u)
    next=$tmp/run$((run_no + 1))
    mkdir -p "$next/xdg"
    chmod 700 "$next/xdg"
    plant=$next/xdg/tazra
    $planter
    before=$(state_of_plants)
    tazra_start PATH="$silent_path" TMPDIR="$fresh_root" || continue
  fi
  probe_at_rest
  expect_true "$case: the window shows the start image, not the planted one" \
    test "$(image_pixels)" = "$(identify -format '%w,%h' "$src/data/tazra.png")"
  create_and_wait
  save_and_wait
  used=$(dirname "$(save_source)")
  expect_match "$case: the stage files are in a fresh directory" "$used" "^$fresh_root/tazra-[^/]{6}\$"
  expect_eq "$case: ... which only the program's user may enter" "$(stat -c '%u %a' "$used" 2>&1)" "$uid 700"
  expect_match "$case: Create shows a new logo" "$(status_text)" '^Image size: [0-9]+ x [0-9]+ \(saved as tazra_[0-9-]+\.png\)$'
  expect_eq "$case: ... the one behind the fresh result link" "$(image_pixels)" \
    "$(identify -format '%w,%h' "$used/tazra.png" 2>&1)"
  expect_true "$case: Save saves it" saved_logo "$(save_target)" "$used/tazra.png"
  expect_eq "$case: nothing planted was written, followed or replaced" "$(state_of_plants)" "$before"
  tazra_kill
  [ "$who" = spare ] && rm -f "$plant"
done <<<"$cases"

finish
