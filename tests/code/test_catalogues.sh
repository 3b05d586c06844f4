#!/bin/bash
# test_catalogues.sh SOURCE_DIR - every text marked for translation in the
# sources has a translation in each catalogue of po/LINGUAS: the sources'
# texts taken afresh (scripts/make-pot) and each po/<lang>.po compared with
# them by msgcmp (a text missing, empty or fuzzy fails); the template in
# po/ is the one the sources make; each catalogue compiles with msgfmt's
# checks (the %s of a text kept in its translation). And no text that reads
# as a sentence for a person is left unmarked in the programs' sources,
# their .def tables included (tests/code/unmarked.py), but those that
# tests/code/kept_texts.txt keeps as they are for scripts.
set -u
src=$1
. "$src/tests/lib/check.sh"
for tool in xgettext msgcmp msgfmt python3; do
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

# every literal of the programs' sources against the marked ones
unmarked() { # SOURCE_ROOT: the unmarked sentences of that tree
  (cd "$1" && ls app/*.cpp app/*.def cli/*.cpp cli/*.def pipeline/*.cpp pipeline/*.def toolkit/*.cpp toolkit/*.def \
    runtime/*.cpp runtime/*.def | LC_ALL=C sort >"$tmp/all.files" &&
    xgettext --extract-all --from-code=UTF-8 --language=C++ --add-location=file --files-from="$tmp/all.files" \
      -o "$tmp/all.pot" 2>/dev/null &&
    ./scripts/make-pot "$tmp/marked.pot" 2>/dev/null) || { echo "xgettext failed on $1"; return; }
  python3 "$src/tests/code/unmarked.py" "$tmp/all.pot" "$tmp/marked.pot" "$src/tests/code/kept_texts.txt"
}
found=$(unmarked "$src")
expect_eq "every sentence of the sources is marked for translation or kept for scripts" "$found" ""
# the check itself: a copy of the sources with one reason left unmarked, in
# a source file and in a .def table's message column, is caught
mkdir -p "$tmp/copy"
cp -r "$src/scripts" "$src/app" "$src/cli" "$src/pipeline" "$src/toolkit" "$src/runtime" "$tmp/copy/"
printf '%s\n' 'const char *const left_out = "the logo was left out by mistake";' >>"$tmp/copy/app/app_save.cpp"
printf '%s\n' 'RT_ERROR(32, RT_LEFT_OUT, "Cannot find the left out file: ", RT_SYSTEM)' >>"$tmp/copy/runtime/rt_errors.def"
printf '%s\n' 'CLI_EXIT(CLI_EXIT_LEFT, 9, "a reason left out by mistake")' >>"$tmp/copy/cli/cli_exits.def"
found=$(unmarked "$tmp/copy")
expect_true "an unmarked reason in a source file is found ($found)" grep -qF 'app/app_save.cpp	the logo was left out by mistake' <<<"$found"
expect_true "a .def table's unmarked message is found" grep -qF 'cli/cli_exits.def	a reason left out by mistake' <<<"$found"
if grep -qF 'left out file' <<<"$found"; then
  bad "the runtime's error texts are marked by their column: $found"
else
  ok "the runtime's error texts are marked by their column"
fi
finish
