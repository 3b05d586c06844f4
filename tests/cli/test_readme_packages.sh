#!/bin/bash
# test_readme_packages.sh SOURCE_DIR - the README's packages cannot drift
# from scripts/packages, the one list of what Tazra needs (install-deps
# reads it).
#
# For whoever edits README.md, what this checks:
#   1. every package that a table of the README whose first column is
#      headed "Package" names (each `name` in backticks in that column) is
#      a package of scripts/packages, on any of its lines (one side of an
#      alternative a|b counts);
#   2. every package of the run= line of scripts/packages (each side of an
#      alternative a|b) is named in the README in backticks, `name`,
#      anywhere in it, in a table or not.
# A README with no such table passes 1; pointing at scripts/packages does
# not pass 2 without naming what running Tazra takes.
set -u
source "$(dirname "$0")/../lib/check.sh"
src=$1
readme=$src/README.md packages=$src/scripts/packages
[ -r "$readme" ] && [ -r "$packages" ] || { bad "README.md and scripts/packages are there"; finish; }

# line NAME: the words of a line NAME="..." of scripts/packages, one a line,
# the sides of an alternative each on its own
line() { sed -n "s/^$1=\"\\(.*\\)\"\$/\\1/p" "$packages" | tr ' |' '\n\n' | grep -v '^$'; }
all=$(sed -n 's/^[a-z]*="\(.*\)"$/\1/p' "$packages" | tr ' |' '\n\n' | grep -v '^$' | sort -u)
run=$(line run)
[ -n "$run" ] || { bad "scripts/packages has a run= line"; finish; }

# the backticked names of the first column of every table headed "Package"
table=$(awk -F'|' '
  /^[ \t]*\|/ { if (!in_table) { head = $2; gsub(/[ \t]/, "", head); in_table = 1; row = 0
                                 on = tolower(head) == "package" }
                else if (on && ++row > 1) print $2
                next }
  { in_table = 0; on = 0 }
' "$readme" | grep -o '`[^`]*`' | tr -d '`' | sort -u)

if [ -z "$table" ]; then
  ok "the README has no table of packages (nothing in it to drift)"
else
  echo "the README's table names: $(echo $table)"
  expect_eq "every package of the README's table is in scripts/packages" \
    "$(comm -23 <(printf '%s\n' "$table") <(printf '%s\n' "$all") | xargs)" ""
fi
missing=
while IFS= read -r p; do
  grep -q -F -- "\`$p\`" "$readme" || missing="$missing $p"
done <<<"$run"
expect_eq "the README names every package of the run= line of scripts/packages" "${missing# }" ""
finish
