#!/bin/bash
# check-data-faults.sh ROOT - shows that check-data.sh finds the faults it is
# there for: for each case it copies ROOT/data into a scratch tree, spoils one
# file (removed, no alpha, too big, opaque, grey, not square, one frame, no
# loop, frozen frames, slow frames, not audio, too long), runs check-data.sh
# on the copy and expects it to fail with the case's message. Also checks
# that the unspoilt copy passes, so a failure is the spoilt file's.
set -uo pipefail

root=${1:?usage: check-data-faults.sh ROOT}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -x /usr/bin/convert ]; then C=/usr/bin/convert; else C=convert; fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0

# fresh - a scratch tree whose data/ is a copy of the real one; prints its
# path.
fresh() {
  local t
  t=$(mktemp -d "$scratch/case.XXXXXX")
  cp -r "$root/data" "$t/data"
  printf '%s\n' "$t"
}

# expect_fault NAME PATTERN SPOIL... - runs SPOIL (a command, started in
# the copy's data/ directory) and expects check-data.sh to exit non-zero
# with a line matching PATTERN (grep -E).
expect_fault() {
  local name=$1 pattern=$2 t out rc
  shift 2
  t=$(fresh)
  if ! (cd "$t/data" && "$@") >/dev/null 2>&1; then
    echo "FAIL: $name: could not spoil the copy"; failed=$((failed + 1)); return
  fi
  out=$(bash "$here/check-data.sh" "$t" 2>&1); rc=$?
  if [ "$rc" -ne 0 ] && grep -Eq "$pattern" <<< "$out"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $name: expected a failure matching /$pattern/, got exit $rc:"
    sed 's/^/    /' <<< "$out"
    failed=$((failed + 1))
  fi
}

t=$(fresh)
if out=$(bash "$here/check-data.sh" "$t" 2>&1); then
  passed=$((passed + 1))
else
  echo "FAIL: the unspoilt copy does not pass:"; sed 's/^/    /' <<< "$out"
  failed=$((failed + 1))
fi

expect_fault "start image removed" 'tazra\.png: missing' rm tazra.png
expect_fault "start image without alpha" 'tazra\.png: has no alpha' \
  "$C" tazra.png -background white -flatten -alpha off PNG24:tazra.png
expect_fault "start image too big" 'tazra\.png: 600x200 does not fit' \
  "$C" tazra.png -resize '600x200!' PNG32:tazra.png
expect_fault "start image opaque" 'tazra\.png: background is not transparent' \
  "$C" tazra.png -background white -flatten -alpha set PNG32:tazra.png
expect_fault "start image blank" 'tazra\.png: too little is visible' \
  "$C" -size 470x150 xc:none PNG32:tazra.png
expect_fault "start image grey" 'tazra\.png: has almost none of the blue' \
  "$C" tazra.png -colorspace Gray -colorspace sRGB PNG32:tazra.png
expect_fault "icon not square" 'logo\.png: 64x48 is not square' \
  "$C" logo.png -background none -gravity center -extent 64x48 PNG32:logo.png
expect_fault "busy image of one frame" 'throbber\.gif: has 1 frame' \
  "$C" 'throbber.gif[0]' -background none -extent 470x150 GIF:throbber.gif
expect_fault "busy image playing once" 'throbber\.gif: does not loop forever' \
  "$C" throbber.gif -loop 1 GIF:throbber.gif
expect_fault "busy image frozen" 'throbber\.gif: every frame shows the same picture' \
  "$C" 'throbber.gif[0]' 'throbber.gif[0]' 'throbber.gif[0]' -loop 0 GIF:throbber.gif
expect_fault "busy image slow" 'throbber\.gif: frame 1 delay 100 cs' \
  "$C" throbber.gif -set delay 100 GIF:throbber.gif
expect_fault "busy image too big" 'throbber\.gif: canvas 600x150 does not fit' \
  "$C" throbber.gif -coalesce -background none -extent 600x150 -loop 0 GIF:throbber.gif
expect_fault "open sound not audio" 'open\.mp3: file says .*not MPEG layer III' \
  sh -c 'echo "not a sound" > open.mp3'
expect_fault "chime too long" 'chime\.mp3: lasts [0-9.]+ s, not within' \
  sh -c 'cat chime.mp3 chime.mp3 > long && mv long chime.mp3'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
