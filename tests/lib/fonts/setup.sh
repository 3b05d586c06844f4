#!/bin/bash
# setup.sh extra|fewer - the set-up of the tests that run under one of the
# tests' own font configurations (FONTCONFIG_FILE, given by ctest): fills
# the configuration's cache once, before its tests start, and checks that
# the configuration says what its tests rely on, so that a run under it
# cannot pass for the plain one:
#   extra  the renamed faces are families that sort before DejaVu Sans,
#          and ImageMagick lists them too;
#   fewer  none of the optional faces is left, and DejaVu Sans still is.
set -u
source "$(dirname "$0")/../check.sh"
kind=$1
[ -n "${FONTCONFIG_FILE:-}" ] && [ -f "$FONTCONFIG_FILE" ] || { bad "FONTCONFIG_FILE names the configuration (${FONTCONFIG_FILE:-unset})"; finish; }
fc-cache >/dev/null 2>&1
families=$(fc-list : family | cut -d',' -f1 | sort -u)
expect_true "DejaVu Sans is a family" grep -qxF "DejaVu Sans" <<<"$families"
case $kind in
extra)
  renamed=$(grep -E '^(0|AAA|AAB) Test ' <<<"$families")
  echo "     (families that sort first: $(head -n 3 <<<"$families" | paste -sd'|'))"
  expect_true "faces renamed as fontconfig scans them give families of their own" test -n "$renamed"
  expect_eq "... that sort before every other family" "$(head -n "$(wc -l <<<"$renamed")" <<<"$families")" "$renamed"
  expect_true "ImageMagick lists their faces too" sh -c 'convert -list font | grep -qE "family: (0|AAA|AAB) Test "'
  ;;
fewer)
  left=$(fc-list : file | grep -E -e '/(urw-base35|kacst-one|smiley-sans)/' \
    -e '/X11/Type1/(C059|D050000L|NimbusMonoPS|NimbusRoman|NimbusSans|P052|StandardSymbolsPS|URWBookman|URWGothic|Z003)')
  expect_eq "no optional face is left" "$left" ""
  ;;
*) bad "a font configuration named $kind" ;;
esac
finish
