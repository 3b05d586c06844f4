#!/bin/bash
# Start-up of the real program as a user starts it: linking, the information
# text (with and without a display), the missing-ImageMagick stop, the user's directories, the private
# stage directory and the result link, from ordinary and hostile places.
# The program is found and started where the working directory has no data
# of its own: the link names the start image of the program's own data.
# usage: test_startup.sh SOURCE_DIR BUILD_DIR   (run under tests/lib/with-xvfb)
set -u
src=$1
bin=$2/tazra
. "$src/tests/lib/check.sh"

tmp=$(mktemp -d /tmp/tazra-startup-test.XXXXXX)
trap 'chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT

# --- the binary binds the toolkit at run time: no toolkit library is linked
linked=$(ldd "$bin" | grep -E -i 'gtk|gdk|glib|gobject|pango|cairo|x11' || true)
expect_eq "build/tazra links no toolkit library" "$linked" ""

# --- the information text -------------------------------------------------
expected_fixed() {
  cat <<EOF

----------------------

@
@
 
 $1 needs GTK and a recent version of ImageMagick to function.

 The author tested with IM v. 6.6.9-5. To check your IM version, run:

        convert --version

 in a terminal.

 For normal operation, there are no command-line parameters to be passed.

@

@
@

-----------------------

EOF
}
# Lines 4, 5, 17, 19 and 20 carry our own wording: compare their start only.
mask_free_lines() {
  awk -v name="$1" 'NR==4 { ok = index($0, " " name " v. 0.1d") == 1 }
       NR==5 { ok = ok && index($0, " (") == 1 && $0 ~ /\)$/ && $0 !~ /tazra\.org/ }
       NR==17 { ok = ok && index($0, " " name " ") == 1 && length($0) > length(name) + 10 }
       NR==19 || NR==20 { ok = ok && index($0, " ") == 1 && length($0) > 10 }
       NR==4 || NR==5 || NR==17 || NR==19 || NR==20 { print "@"; next } { print }
       END { if (!ok) print "FREE LINES MALFORMED" }'
}

home=$tmp/home-info
mkdir -p "$home"
out=$(cd "$src" && HOME=$home "$bin" --help; echo "rc=$?")
expect_eq "a parameter prints the information text and exits 0" \
  "$(printf '%s\n' "$out" | mask_free_lines tazra)" "$(expected_fixed tazra; echo rc=0)"
expect_eq "the information text has 23 lines" "$(printf '%s\n' "$out" | grep -vc '^rc=')" 23
expect_true "a parameter creates no user directories" test ! -e "$home/tazra"

# no display at all, or one that cannot be opened: the text needs none
for display in unset ":98765"; do
  if [ "$display" = unset ]; then
    out=$(cd "$src" && env -u DISPLAY HOME="$home" "$bin" --version 2>"$tmp/no-display.err"; echo "rc=$?")
  else
    out=$(cd "$src" && DISPLAY=$display HOME=$home "$bin" --version 2>"$tmp/no-display.err"; echo "rc=$?")
  fi
  expect_eq "DISPLAY $display: --version prints the information text and exits 0" \
    "$(printf '%s\n' "$out" | mask_free_lines tazra)" "$(expected_fixed tazra; echo rc=0)"
  expect_eq "DISPLAY $display: ... with nothing on standard error" "$(cat "$tmp/no-display.err")" ""
done

out=$(cd "$src" && HOME=$home "$bin" ""; echo "rc=$?")
expect_eq "an empty parameter counts too" "$(printf '%s\n' "$out" | mask_free_lines tazra | tail -n 2)" \
  "$(printf '\nrc=0')"

mkdir -p "$tmp/my tools"
cp "$bin" "$tmp/my tools/tazra"
out=$(cd "$src" && HOME=$home "$tmp/my tools/tazra" -x; echo "rc=$?")
expect_eq "a parameter to a program path with a blank: the name is the path's last part" \
  "$(printf '%s\n' "$out" | mask_free_lines tazra)" "$(expected_fixed tazra; echo rc=0)"

# --- no ImageMagick: exactly the two lines, whatever the parameters --------
mkdir -p "$tmp/nobin"
ln -s "$(command -v which)" "$tmp/nobin/which"
two_lines="Tazra can't seem to find ImageMagick executables on your system.
Please install ImageMagick first, before running Tazra, as it is required."
for args in "" "--help"; do
  # shellcheck disable=SC2086
  out=$(cd "$src" && PATH=$tmp/nobin HOME=$home "$bin" $args 2>&1; echo "rc=$?")
  expect_eq "without convert on PATH (parameters: '$args'): the two lines, status 1" "$out" "$two_lines
rc=1"
done
expect_true "without convert nothing is created" test ! -e "$home/tazra"

# --- normal start ------------------------------------------------------------
# start_until CWD CONDITION ENV...: starts the program $prog in CWD with the
# environment given, waits until the shell CONDITION holds (or the program
# ended), runs $snap (when set) into $tmp/seen, then stops it.
start_until() {
  local cwd=$1 cond=$2
  shift 2
  (cd "$cwd" && exec env "$@" "${start_bin:-$prog}" >"$tmp/stdout" 2>"$tmp/stderr") &
  local pid=$!
  wait_for 30 sh -c "$cond || ! kill -0 $pid 2>/dev/null"
  # what the running program shows, for the checks after its end
  [ -n "${snap:-}" ] && eval "$snap" >"$tmp/seen" 2>&1
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# The program installed under a prefix whose real path holds blanks,
# quotes, $ and ; (bin/tazra and share/tazra/tazra.png, as cmake --install
# lays them out), started in the home directory as the desktop menu starts
# it. It is started through a link without blanks: a blank in the program's
# own path would count as a parameter.
weird="$tmp/it's a \$HOME; \"dir\""
mkdir -p "$weird/bin" "$weird/share/tazra"
cp "$bin" "$weird/bin/tazra"
cp "$src/data/tazra.png" "$weird/share/tazra/tazra.png"
ln -s "$weird" "$tmp/prefix"
prog=$tmp/prefix/bin/tazra
start_image=$weird/share/tazra/tazra.png
home="$tmp/home one"
mkdir -p "$home" "$tmp/xdg"
chmod 700 "$tmp/xdg"
# the directories of two windows: one gone (nobody holds its lock), one
# still running (its lock held)
mkdir -p -m 700 "$tmp/xdg/tazra" "$tmp/xdg/tazra/window-999999" "$tmp/xdg/tazra/window-1"
: >"$tmp/xdg/tazra/window-999999/.lock"
: >"$tmp/xdg/tazra/window-999999/tst.png"
: >"$tmp/xdg/tazra/window-1/.lock"
# (the holder is the sleep itself, which keeps the lock's descriptor: killed,
# it lets the lock go and leaves no process behind holding the test's output)
(exec 9>"$tmp/xdg/tazra/window-1/.lock" && flock 9 && exec sleep 60) </dev/null >/dev/null 2>&1 &
holder=$!
wait_for 5 sh -c '! flock -n "$1" true' sh "$tmp/xdg/tazra/window-1/.lock"
snap='d=$(ls -d "$tmp"/xdg/tazra/window-* | grep -v -e "-1$" -e "-999999$"); echo "$d"; stat -c %a "$tmp/xdg/tazra" "$d"; readlink "$d/tazra.png"; ls "$tmp/xdg/tazra"'
start_until "$home" "ls '$tmp'/xdg/tazra/window-*/tazra.png >/dev/null 2>&1 && test -d '$home/tazra/log'" \
  HOME="$home" XDG_RUNTIME_DIR="$tmp/xdg"
snap=
own=$(sed -n 1p "$tmp/seen")
expect_true "~/tazra is created" test -d "$home/tazra"
expect_true "~/tazra/log is created" test -d "$home/tazra/log"
expect_match "the stage directory is the window's own in \$XDG_RUNTIME_DIR/tazra" "$own" "^$tmp/xdg/tazra/window-[0-9]+\$"
expect_eq "both are of mode 0700" "$(sed -n 2,3p "$tmp/seen")" "700
700"
expect_eq "the result link names the start image of the program's own data" "$(sed -n 4p "$tmp/seen")" \
  "$start_image"
expect_eq "the directory of a gone window is removed at the start, a running one's kept" \
  "$(sed -n '5,$p' "$tmp/seen" | grep -v "^${own##*/}\$")" "window-1"
expect_true "the window's own directory is removed at its end" test ! -e "$own"
expect_true "... and \$XDG_RUNTIME_DIR/tazra stays while a running window's directory is in it" test -d "$tmp/xdg/tazra"
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
rm -rf "$tmp/xdg/tazra/window-1"
expect_eq "a normal start prints nothing" "$(cat "$tmp/stdout")" ""

# A program path with a blank starts the program
# (a copy without its data: its stage directory shows that it started, and
# holds no start image)
start_bin="$tmp/my tools/tazra"
snap='ls -d "$tmp"/xdg/tazra/window-*'
start_until "$home" "ls '$tmp'/xdg/tazra/window-*/.lock >/dev/null 2>&1 && test -d '$home/tazra/log'" \
  HOME="$home" XDG_RUNTIME_DIR="$tmp/xdg"
start_bin= snap=
expect_match "a program path with a blank starts the window" "$(cat "$tmp/seen")" "^$tmp/xdg/tazra/window-[0-9]+\$"
expect_eq "... and prints no information text" "$(cat "$tmp/stdout")" ""
# A stage directory we must not use, and the fresh one used instead
hostile_case() {
  local what=$1
  rm -rf "$tmp/t" "$tmp/xdg2"
  mkdir -p "$tmp/t" "$tmp/xdg2"
  chmod 700 "$tmp/xdg2"
  "$2" # plants the hostile $tmp/xdg2/tazra
  snap='f=$(ls -d "$tmp"/t/tazra-* | head -n 1); echo "$f"; stat -c "%a %u" "$f"; readlink "$f/tazra.png"'
  start_until "$home" "ls '$tmp'/t/tazra-*/tazra.png >/dev/null 2>&1" \
    HOME="$home" XDG_RUNTIME_DIR="$tmp/xdg2" TMPDIR="$tmp/t"
  snap=
  local fresh
  fresh=$(sed -n 1p "$tmp/seen")
  expect_match "$what: not used, a fresh private directory is" "$fresh" "^$tmp/t/tazra-"
  expect_eq "$what: the fresh directory is ours alone" "$(sed -n 2p "$tmp/seen")" "700 $(id -u)"
  expect_eq "$what: the link is in the fresh directory" "$(sed -n 3p "$tmp/seen")" "$start_image"
  expect_eq "$what: the fresh directory is removed at the end" "$(ls -A "$tmp/t")" ""
}
plant_link() {
  mkdir -p "$tmp/attacker"
  chmod 700 "$tmp/attacker"
  ln -s "$tmp/attacker" "$tmp/xdg2/tazra"
}
plant_open_dir() { mkdir -m 755 "$tmp/xdg2/tazra"; }
plant_foreign_dir() { mkdir -m 700 "$tmp/xdg2/tazra" && chown 65534:65534 "$tmp/xdg2/tazra"; }
hostile_case "a symbolic link planted as the stage directory" plant_link
expect_eq "nothing was written through the planted link" "$(ls -A "$tmp/attacker")" ""
hostile_case "a stage directory others may enter" plant_open_dir
if [ "$(id -u)" -eq 0 ]; then
  hostile_case "a stage directory that belongs to someone else" plant_foreign_dir
fi

# Without XDG_RUNTIME_DIR: /tmp/tazra-<uid>. As root, run it as a user id
# of this run's own (no account, no /tmp/tazra-<uid> yet), so that no
# developer's own stage directory, nor another run's, is touched. That
# user runs the installed copy in the test's directory: the checkout may
# lie where others may not go (a clone in /root).
if [ "$(id -u)" -eq 0 ] && ! spare=$(unused_uid); then
  bad "a user id of this run's own, with /tmp/tazra-<uid> free"
elif [ "$(id -u)" -eq 0 ]; then
  spare_tmp=/tmp/tazra-$spare
  spare_home=$tmp/spare-home
  mkdir -p "$spare_home"
  chown "$spare:$spare" "$spare_home"
  chmod 755 "$tmp"
  chmod -R a+rX "$weird"
  (cd "$spare_home" && exec setpriv --reuid="$spare" --regid="$spare" --clear-groups \
    env -u XDG_RUNTIME_DIR -u TMPDIR HOME="$spare_home" "$prog" >"$tmp/stdout" 2>"$tmp/stderr") &
  pid=$!
  wait_for 30 sh -c "ls $spare_tmp/window-*/tazra.png >/dev/null 2>&1 || ! kill -0 $pid 2>/dev/null"
  seen_link=$(readlink "$spare_tmp"/window-*/tazra.png)
  seen_mode=$(stat -c '%a %u' "$spare_tmp" 2>&1)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  expect_eq "without XDG_RUNTIME_DIR the stage directory is in /tmp/tazra-<uid>, mode 0700" "$seen_mode" "700 $spare"
  expect_eq "... and holds the link" "$seen_link" "$start_image"
  expect_true "... and goes at the end, as no other window uses it" test ! -e "$spare_tmp"
  rm -rf "$spare_tmp"
fi

# A missing start image leaves the link alone: an installed program whose
# data directory is empty, started where a data/tazra.png would be found
# if the working directory counted.
mkdir -p "$tmp/nodata/bin" "$tmp/nodata/share/tazra" "$tmp/home-nodata"
cp "$bin" "$tmp/nodata/bin/tazra"
prog=$tmp/nodata/bin/tazra
rm -rf "$tmp/xdg/tazra"
snap='ls -A "$tmp"/xdg/tazra/window-*'
start_until "$tmp/nodata" "test -d '$tmp/home-nodata/tazra/log'" HOME="$tmp/home-nodata" XDG_RUNTIME_DIR="$tmp/xdg"
snap=
expect_eq "without a start image no link is made" "$(cat "$tmp/seen")" ".lock"
expect_eq "the last window to end takes \$XDG_RUNTIME_DIR/tazra with it" "$(ls -A "$tmp/xdg")" ""

finish
