#!/bin/bash
# test_effects.sh TAZRA_RENDER - every extra effect, with 3D and shadow off
# and on, and every compose method and light arrow: the report holds no
# ImageMagick warning or error; the logo is its own page (its page is its
# size at +0+0), so another program that honours the page shows it whole
# (flattened on white it is the logo on white, not a blank picture); and no
# effect loses letters to a place that the stage before it left: the logo
# is what the effect's own command line makes of that stage with its page
# reset first.
set -u
source "$(dirname "$0")/cli_lib.sh"

# checks NAME OPTIONS...: the logo of OPTIONS, its report and its page
checks() {
  local name=$1
  shift
  "$R" --color '#3272C0' "$@" -o logo.png Tazra >report.txt 2>&1
  expect_eq "$name: exit 0" $? 0
  expect_eq "$name: ImageMagick said nothing" \
    "$(grep -E '^(convert|magick|composite)(-im6\.q16)?:|^(CONVERT SAID|STAGE|PANGO|FONTERROR)' report.txt)" ""
  expect_eq "$name: the page is the logo's own" "$(identify -format '%g' logo.png)" \
    "$(identify -format '%wx%h+0+0' logo.png)"
  convert logo.png -background white -flatten PNG48:flat.png
  convert -size "$(identify -format '%wx%h' logo.png)" xc:white logo.png -composite PNG48:on_white.png
  expect_true "$name: flattened on white it is the logo on white" same_image flat.png on_white.png
  expect_true "$name: ... and not blank" \
    test "$(convert flat.png -colorspace Gray -format '%[fx:minima < 0.9 ? 1 : 0]' info:)" = 1
}

# reset_before_last NAME OPTIONS...: the chain's command lines pasted into
# a shell with the page of the last stage's input reset first give the
# program's logo
reset_before_last() {
  local name=$1 line input
  shift
  rm -rf pasted && mkdir pasted
  "$R" --color '#3272C0' "$@" --print-commands -o out.png Tazra >pasted/chain.sh 2>/dev/null
  line=$(tail -n 1 pasted/chain.sh)
  input=$(grep -o "^\(set -- \$(\)\?convert '[^']*'" <<<"$line" | sed "s/.*'\(.*\)'/\1/")
  head -n -1 pasted/chain.sh >pasted/before.sh
  echo "convert '$input' +repage 'PNG64:$input'" >>pasted/before.sh
  tail -n 1 pasted/chain.sh >>pasted/before.sh
  (cd pasted && sh before.sh >/dev/null 2>&1)
  expect_true "$name: the same pixels as the effect on its input with the page reset" same_image logo.png pasted/out.png
}

while IFS= read -r effect; do
  for flags in "--3d --shadow" "--no-3d --no-shadow"; do
    # shellcheck disable=SC2086
    checks "$effect ($flags)" $flags --extra "$effect"
    # shellcheck disable=SC2086
    reset_before_last "$effect ($flags)" $flags --extra "$effect"
  done
done < <("$R" --list-effects)
while IFS= read -r method; do
  checks "compose $method" --compose "$method"
done < <("$R" --list-compose)
for light in up up-right right down-right down down-left left up-left; do
  checks "light $light (no 3D)" --no-3d --light "$light"
done
checks "the text alone" --no-3d --no-shadow

expect_true "no work directory is left" no_work_left
finish
