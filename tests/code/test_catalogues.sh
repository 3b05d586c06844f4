#!/bin/bash
# test_catalogues.sh SOURCE_DIR - every text marked for translation in the
# sources has a translation in each catalogue of po/LINGUAS: the sources'
# texts taken afresh (scripts/make-pot) and each po/<lang>.po compared with
# them by msgcmp (a text missing, empty or fuzzy fails); the template in
# po/ is the one the sources make; each catalogue compiles with msgfmt's
# checks (the %s of a text kept in its translation).
set -u
src=$1
. "$src/tests/lib/check.sh"
for tool in xgettext msgcmp msgfmt; do
  command -v "$tool" >/dev/null || skip_test "no $tool here (the gettext package, scripts/install-deps run)"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$src/scripts/make-pot" "$tmp/fresh.pot" 2>"$tmp/make-pot.err" || bad "scripts/make-pot runs ($(cat "$tmp/make-pot.err"))"
expect_true "the sources mark texts for translation" grep -q '^msgid "[^"]' "$tmp/fresh.pot"
# the template without its date line
undated() { grep -v '^"POT-Creation-Date: ' "$1"; }
expect_eq "po/tazra.pot is what scripts/make-pot makes of the sources" "$(undated "$src/po/tazra.pot")" \
  "$(undated "$tmp/fresh.pot")"
while read -r lang; do
  case $lang in '' | '#'*) continue ;; esac
  po=$src/po/$lang.po
  if msgcmp "$po" "$tmp/fresh.pot" >"$tmp/msgcmp.out" 2>&1; then
    ok "po/$lang.po translates every text of the sources"
  else
    bad "po/$lang.po translates every text of the sources: $(grep -c 'this message' "$tmp/msgcmp.out") missing:
$(head -n 20 "$tmp/msgcmp.out")"
  fi
  expect_true "po/$lang.po compiles with msgfmt --check" msgfmt --check -o /dev/null "$po"
done <"$src/po/LINGUAS"
finish
