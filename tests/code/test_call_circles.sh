# test_call_circles.sh - scripts/call-circles on objects made for the test,
# laid out as CMake lays out the build's: app/a.cpp and app/b.cpp call each
# other, and so do pipeline/d.cpp and pipeline/e.cpp; runtime/c.cpp is
# called by both a and b and calls nothing; a test's object calls a and is
# called by it, and counts for nothing, being no file of the program.
#   bash test_call_circles.sh SOURCE_DIR CXX
set -u
src=$1 cxx=$2
. "$src/tests/lib/check.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
check="$src/scripts/call-circles"

# object FOLDER NAME SOURCE: compiles SOURCE into the object of FOLDER/NAME.cpp
object() {
  mkdir -p "$tmp/$1/CMakeFiles/t.dir"
  printf '%s\n' "$3" >"$tmp/$1/$2.cpp"
  "$cxx" -std=c++20 -c -o "$tmp/$1/CMakeFiles/t.dir/$2.cpp.o" "$tmp/$1/$2.cpp" || bad "compiling $1/$2.cpp"
}
object app a 'namespace ns { int b(int); } int c(); int t_helper(); int a() { return ns::b(1) + c() + t_helper(); }'
object app b 'int a(); int c(); namespace ns { int b(int n) { return n ? a() + c() : 0; } }'
object runtime c 'int c() { return 3; }'
object pipeline d 'int e(); int d() { return e() + 1; }'
object pipeline e 'int d(); int e() { return d() - 1; }'
object tests t 'int a(); int t_helper() { return a(); }'
o() { for f; do printf '%s ' "$tmp/${f%/*}/CMakeFiles/t.dir/${f#*/}.cpp.o"; done; }
all=$(o app/a app/b runtime/c pipeline/d pipeline/e tests/t)

# run ARGS...: the checker's output in $out, its status in $status
run() { out=$(sh "$check" "$@" 2>&1); status=$?; }

run $all
expect_eq "two circles: exit 1" "$status" 1
expect_eq "the circles, each with its files sorted; no other" "$(grep circle <<<"$out")" \
"call circle: app/a.cpp app/b.cpp
call circle: pipeline/d.cpp pipeline/e.cpp"
expect_true "each call of a circle is named, demangled" grep -qxF "  app/a.cpp -> app/b.cpp: ns::b" <<<"$out"
expect_true "... both ways round" grep -qxF "  app/b.cpp -> app/a.cpp: a" <<<"$out"
expect_eq "the files outside them, the test's above all, are in no line" "$(grep -c 'c\.cpp\|t\.cpp' <<<"$out")" 0

run --allow "app/a.cpp app/b.cpp" $all
expect_eq "one circle allowed, a new one beside it still fails" "$status" 1
expect_true "... the allowed one says so" grep -qxF "allowed circle: app/a.cpp app/b.cpp" <<<"$out"
expect_true "... the new one is a circle" grep -qxF "call circle: pipeline/d.cpp pipeline/e.cpp" <<<"$out"

run --allow "pipeline/e.cpp pipeline/d.cpp" --allow "app/b.cpp app/a.cpp app/gone.cpp" $all
expect_eq "every circle within an allowed list: exit 0 (a list may name files no longer in it)" "$status" 0

run --allow "app/a.cpp" --allow "pipeline/d.cpp pipeline/e.cpp" $all
expect_eq "a circle larger than its allowed list fails" "$status" 1

run $(o app/a runtime/c pipeline/d tests/t)
expect_eq "calls without a circle: exit 0" "$status" 0
expect_eq "... and says so" "$out" "no call circle between the program's files"

# a list of objects, one a line, in a build tree whose path has blanks
mkdir "$tmp/a build" && cp -R "$tmp/app" "$tmp/runtime" "$tmp/a build/"
printf '%s\n' "$tmp/a build/app/CMakeFiles/t.dir/a.cpp.o" "" "$tmp/a build/app/CMakeFiles/t.dir/b.cpp.o" >"$tmp/list"
run --objects "$tmp/list" "$tmp/a build/runtime/CMakeFiles/t.dir/c.cpp.o"
expect_eq "--objects LIST and OBJECT together, paths with blanks: the circle found" \
  "$status $(grep circle <<<"$out")" "1 call circle: app/a.cpp app/b.cpp"

# CMake's own spelling of an object's path
run --allow "pipeline/d.cpp pipeline/e.cpp" "$tmp/app/CMakeFiles/t.dir/./a.cpp.o" "$tmp/./app/CMakeFiles/t.dir/b.cpp.o" $(o pipeline/d pipeline/e)
expect_eq "a path with ./ in it stands for its file" "$status $(grep circle <<<"$out")" \
"1 call circle: app/a.cpp app/b.cpp
allowed circle: pipeline/d.cpp pipeline/e.cpp"

run $(o tests/t)
expect_eq "objects of no file of the program: exit 2, nothing to check" "$status" 2
run "$tmp/nothing.o"
expect_eq "an object that is not there: exit 2" "$status" 2
run --no-such-option
expect_eq "an unknown option: exit 2" "$status" 2
run --allow
expect_eq "--allow without its list: exit 2" "$status" 2
run --objects "$tmp/no-list"
expect_eq "--objects of no file: exit 2" "$status" 2

finish
