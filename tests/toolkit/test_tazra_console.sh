#!/bin/bash
# build/tazra binds the toolkit and applies its options before anything
# else and says nothing on the console while doing so: started with a
# parameter it gets as far as the information text (the ImageMagick check
# passed) with no toolkit warning, and needs no toolkit for it; without
# one, with GTK hidden from the loader, it stops at binding, before the
# ImageMagick check.
# usage: test_tazra_console.sh SOURCE_DIR TAZRA EMPTY_FAKE_LIBRARY   (under tests/lib/with-xvfb)
set -u
src=$1
bin=$2
empty_lib=$3
. "$src/tests/lib/check.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tazra-console-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# a HOME and runtime directory of the test's own: the program leaves its
# stage files there, not in the caller's
mkdir -p "$tmp/home" "$tmp/xdg"
chmod 700 "$tmp/xdg"
export XDG_RUNTIME_DIR=$tmp/xdg

# --- a normal start up to the information text
(cd "$src" && HOME="$tmp/home" "$bin" info >"$tmp/out" 2>"$tmp/err")
status=$?
expect_eq "exit status after the information text" "$status" 0
expect_true "the ImageMagick check passed and start-up went on" grep -q ' needs GTK and a recent version of ImageMagick' "$tmp/out"
expect_eq "nothing on standard error" "$(cat "$tmp/err")" ""
expect_eq "no toolkit or option warning on standard output" \
  "$(grep -E 'WARNING|CRITICAL|KOVOPTION|Gtk-|GLib-' "$tmp/out")" ""

# --- binding comes first: without GTK there is no ImageMagick message
mkdir -p "$tmp/libs"
for n in $(seq 0 49); do ln -s "$empty_lib" "$tmp/libs/libgtk-x11-2.0.so.$n"; done
mkdir -p "$tmp/bin" # a PATH without convert
for tool in sh which grep cut sort uniq tr ln readlink mkdir; do
  p=$(command -v "$tool") && ln -s "$p" "$tmp/bin/$tool"
done
(cd "$src" && HOME="$tmp/home" PATH="$tmp/bin" LD_LIBRARY_PATH="$tmp/libs" "$bin" >"$tmp/out" 2>"$tmp/err")
status=$?
expect_eq "exit status without GTK: the start failed" "$status" 1
expect_eq "only the binding message" "$(cat "$tmp/out")" "Gtk library not found!"
expect_eq "nothing on standard error without GTK" "$(cat "$tmp/err")" ""

# --- a parameter: the information text, GTK or not
(cd "$src" && HOME="$tmp/home" LD_LIBRARY_PATH="$tmp/libs" "$bin" --version >"$tmp/out" 2>"$tmp/err")
status=$?
expect_eq "a parameter without GTK: the information text, status 0" \
  "$status $(grep -c ' needs GTK and a recent version of ImageMagick' "$tmp/out")" "0 1"
expect_eq "... and no binding message" "$(grep -c 'Gtk library not found' "$tmp/out") $(cat "$tmp/err")" "0 "

finish
