#!/bin/bash
# Tazra started where its data is not: the program of the build tree started
# in the user's home directory, and the program installed by cmake --install
# into a DESTDIR and started by its desktop entry's Exec line, from the home
# directory, as the desktop menu starts it. Each shows its start image and
# window icon, shows the busy image during a Create and plays its sounds,
# all from its own data directory, and GTK warns about no file.
# The installed tree itself is checked too: every file in its place, the
# icons at their sizes, the desktop entry valid, the manual pages readable
# with the sections a user looks for, and tazra-render's page naming every
# option that its --help names.
# usage: test_elsewhere.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE BUILD_DIR build|installed
#   (under tests/lib/with-xvfb)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/convert_gate.sh"
build=$5
mode=$6
e2e_init "$1" "$2" "$3" "$4" "elsewhere-$mode"

# own_data_shown DATA WHAT: starts $bin in a fresh HOME (its working
# directory) and checks that what the window shows and plays comes from
# the data directory DATA.
own_data_shown() {
  local data=$1 what=$2
  sound_spy
  convert_gate "$spy_path"
  start_in=home
  tazra_start PATH="$gate_path" || return 1
  probe_at_rest
  local icon
  icon=$(xprop -id "$wid" _NET_WM_ICON 2>/dev/null | head -n 2 | grep -o 'Icon ([0-9]* x [0-9]*)')
  expect_eq "$what: the window has its icon" "$icon" "Icon ($(identify -format '%w x %h' "$data/logo.png"))"
  expect_eq "$what: the result link names the start image of its data" \
    "$(readlink "$stage/tazra.png")" "$(readlink -f "$data/tazra.png")"
  expect_eq "$what: the image area shows it at its size" "$(image_pixels)" \
    "$(identify -format '%w,%h' "$data/tazra.png")"
  shot_area $image_box "$tmp/start.png"
  expect_true "$what: the start image is on the screen" test "$(colors "$tmp/start.png")" -gt 16

  # the busy image, while the Create waits in its first command: the
  # throbber's grey dots (1350 pixels of #C4CFDC in every frame)
  throbber_grey() {
    shot_area $image_box "$tmp/busy.png"
    [ "$(convert "$tmp/busy.png" -fill black +opaque '#C4CFDC' -fill white -opaque '#C4CFDC' \
      -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null)" -ge 1000 ]
  }
  gate_close
  click_create
  if gate_wait_held 20; then
    expect_true "$what: the busy image is on the screen during Create" wait_for 5 throbber_grey
  else
    bad "$what: the Create starts its commands"
  fi
  gate_open || bad "$what: the held convert takes its release"
  wait_console 2 "$dashes" && probe_at_rest
  if [ -n "$real_mpg123" ]; then
    expect_true "$what: Create plays \"open\" and \"shuffle\" of its data" \
      wait_for 10 sh -c '[ "$(paste -sd"|" "$1")" = "$2/open.mp3|$2/shuffle.mp3" ]' sh "$sounds" "$data"
  fi
  expect_eq "$what: no warning on standard error" "$(cat "$err")" ""
  tazra_kill
}

if [ "$mode" = build ]; then
  own_data_shown "$src/data" "the build tree's program started in HOME"
  finish
  exit
fi

# ---- cmake --install into a DESTDIR ------------------------------------------
dest=$tmp/dest
prefix=/opt/tazra
root=$dest$prefix
DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  bad "cmake --install runs ($(tail -n 3 "$tmp/install.log"))"
expected="bin/tazra
bin/tazra-render
share/applications/tazra.desktop
share/doc/tazra/copyright
$(grep '^[a-z]' "$src/po/LINGUAS" | while read -r lang; do echo "share/locale/$lang/LC_MESSAGES/tazra.mo"; done)
$(for n in 16 22 24 32 36 48 64 72 96 128 192 256 512; do echo "share/icons/hicolor/${n}x$n/apps/tazra.png"; done)
share/man/man1/tazra-render.1.gz
share/man/man1/tazra.1.gz
share/tazra/chime.mp3
share/tazra/logo.png
share/tazra/open.mp3
share/tazra/shuffle.mp3
share/tazra/tazra.png
share/tazra/throbber.gif"
expect_eq "the installed files" "$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)" \
  "$(LC_ALL=C sort <<<"$expected")"
expect_true "the programs are executable" test -x "$root/bin/tazra" -a -x "$root/bin/tazra-render"
for f in tazra.png logo.png throbber.gif open.mp3 shuffle.mp3 chime.mp3; do
  cmp -s "$src/data/$f" "$root/share/tazra/$f" || bad "share/tazra/$f is data/$f"
done
sizes=""
for d in "$root"/share/icons/hicolor/*/apps; do
  n=$(basename "$(dirname "$d")")
  sizes="$sizes $([ "$(identify -format '%wx%h' "$d/tazra.png")" = "$n" ] && echo "$n" || echo "$n:wrong")"
done
expect_eq "each theme icon has the size of its directory" "$(grep -c wrong <<<"$sizes")" 0
expect_eq "desktop-file-validate passes the entry" \
  "$(desktop-file-validate "$root/share/applications/tazra.desktop" 2>&1; echo "rc=$?")" "rc=0"
entry() { sed -n "s/^$1=//p" "$root/share/applications/tazra.desktop"; }
expect_eq "the entry is in Graphics, its icon is the theme's tazra" \
  "$(entry Categories | tr ';' '\n' | grep -x Graphics) $(entry Icon)" "Graphics tazra"

# the manual pages: they format without a warning and have the sections
for page in tazra tazra-render; do
  text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>"$tmp/man.err")
  expect_eq "man $page formats without a warning" "$(cat "$tmp/man.err")" ""
  expect_eq "man $page has its sections" \
    "$(grep -E -x 'NAME|SYNOPSIS|DESCRIPTION|OPTIONS|FILES|EXIT STATUS|EXAMPLES' <<<"$text" | paste -sd,)" \
    "NAME,SYNOPSIS,DESCRIPTION,OPTIONS,FILES,EXIT STATUS,EXAMPLES"
  expect_true "man $page names no invented address" sh -c '! grep -q "tazra\.org\|https\?://" "$1"' sh \
    "$build/man/$page.1"
done
# every option that tazra-render --help names is on its page
options() { grep -o -E -- '(^|[ ,])--?[a-z0-9][a-z0-9-]*' | sed 's/^[ ,]*//' | LC_ALL=C sort -u; }
on_page=$(sed -n '/^\.SH OPTIONS/,/^\.SH FILES/p' "$build/man/tazra-render.1" | sed 's/\\-/-/g; s/^\.[A-Z]*//' | options)
expect_eq "tazra-render's page names every option its --help names" \
  "$(LC_ALL=C comm -23 <("$root/bin/tazra-render" --help | options) <(printf '%s\n' "$on_page"))" ""

# ---- the installed program, started by the entry's Exec line -----------------
exec_line=$(entry Exec)
expect_eq "the entry starts the program by its name" "$exec_line" tazra
bin=$exec_line
PATH=$root/bin:$PATH
own_data_shown "$root/share/tazra" "the installed program started from the menu's line in HOME"
finish
