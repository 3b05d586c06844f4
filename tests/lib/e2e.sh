# e2e.sh - the harness of the end-to-end tests: the real tazra started from
# the repository's root with a HOME and XDG_RUNTIME_DIR of its own, under the
# private X server that tests/lib/with-xvfb started, clicked with xdotool,
# looked at through its files, its console, the screen and the GTK module
# tests/lib/gtk_probe.cpp. Source it after check.sh:
#
#   e2e_init SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE TEST_NAME
#     (with TAZRA_TEST_LOCALE=de_DE.UTF-8 or another, the program runs in
#     that locale, made by use_locale, and the click helpers press the
#     controls by their translated labels)
#   tazra_start [NAME=value ...]     start, wait for the window, learn the scale
#   click_control X Y W H            click the middle of a control of the layout
#   probe_dump                       a fresh dump of the window in $dump
#   ... checks ...
#   tazra_wait_exit SECONDS / tazra_kill   wait for its end / end it
#   finish
#
# Controls are found by their labels (buttons and check buttons) or by
# what they are (the entry, the font list), families in the font list by
# name. Every wait is for an event (a window, a file, a console line, a
# widget's state) with a time limit. A failing check keeps a screenshot of the whole
# screen in tests/artifacts/<test>-<n>.png. Everything started is stopped
# when the script ends, also what the program under test started in the
# background (found by its environment, which points into the test's
# directory), and then every temporary file is removed.

# shellcheck source=fonts/fonts.sh
. "$(dirname "${BASH_SOURCE[0]}")/fonts/fonts.sh"
# shellcheck source=locales.sh
. "$(dirname "${BASH_SOURCE[0]}")/locales.sh"

# The X server's resolution and screen as tests/lib/with-xvfb starts it:
# dpi (empty for the server's default) and screen (WIDTHxHEIGHTxDEPTH).
dpi=$(sed -n 's/.*-dpi \([0-9]*\).*/\1/p' <<<"${TAZRA_XVFB_ARGS:-}")
screen=${TAZRA_XVFB_SCREEN:-1280x1024x24}

e2e_init() {
  src=$1
  bin=$2
  probe_module=$3
  x_close=$4
  test_name=$5
  artifacts=$src/tests/artifacts
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/tazra-e2e-$test_name.XXXXXX")
  e2e_pids=""
  shots=0
  trap e2e_cleanup EXIT
  trap 'exit 143' TERM INT
  if [ -z "${DISPLAY:-}" ]; then
    echo "e2e: no DISPLAY; run under tests/lib/with-xvfb" >&2
    exit 1
  fi
  locale_dir=$(dirname "$bin")/locale
  [ -n "${TAZRA_TEST_LOCALE:-}" ] && use_locale "$TAZRA_TEST_LOCALE" "$tmp/locales"
  return 0
}

e2e_cleanup() {
  local p
  for p in $e2e_pids; do kill "$p" 2>/dev/null; done
  for p in $e2e_pids; do wait "$p" 2>/dev/null; done
  stop_test_processes
  # file systems a test mounted below its directory (a test that ended
  # early leaves them mounted), deepest first, so that all of it can go
  local m
  awk -v t="$tmp/" 'index($2, t) == 1 { print $2 }' /proc/self/mounts | sort -r |
    while read -r m; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
  chmod -R u+rwx "$tmp" 2>/dev/null
  rm -rf "$tmp"
}

# test_processes: the processes whose environment points into this test's
# directory (a HOME or runtime directory that tazra_start gave): the
# programs under test and whatever they started, such as the sound player
# that a window starts in the background and that outlives it.
test_processes() {
  grep -alsF -- "=$tmp/" /proc/[0-9]*/environ 2>/dev/null | sed -n 's#^/proc/\([0-9]*\)/environ$#\1#p' | grep -vx "$$"
}

# stop_test_processes: ends those processes and waits until they are gone
# (5 s at most, the last 3 s with SIGKILL), so that none of them makes a
# file in the test's directory once it has been removed.
stop_test_processes() {
  local n=0 pids
  pids=$(test_processes)
  while [ -n "$pids" ] && [ "$n" -lt 100 ]; do
    # shellcheck disable=SC2086
    if [ "$n" -lt 40 ]; then kill $pids 2>/dev/null; else kill -KILL $pids 2>/dev/null; fi
    n=$((n + 1))
    sleep 0.05
    pids=$(test_processes)
  done
  [ -z "$pids" ] || echo "e2e: processes of the test still run: $pids" >&2
}

# A failing check also keeps the screen as it was.
bad() {
  printf 'FAIL %s\n' "$*"
  failures=$((failures + 1))
  shots=$((shots + 1))
  mkdir -p "$artifacts"
  local file=$artifacts/$test_name-$shots.png
  if import -window root "$file" 2>/dev/null; then
    printf '  screenshot: %s\n' "$file"
  fi
}

# ---- starting and ending the program ---------------------------------------

# tazra_start [NAME=value ...]: starts the program from the repository's root
# in a fresh HOME ($home) and runtime directory ($xdg; the window's own
# stage files in $stage, $xdg/tazra/window-<pid>), with the probe loaded, and waits until its window is on the
# screen. Sets $pid, $wid (the window), $out and $err (console files), and
# the scale. Extra NAME=value words go to the program's environment (HOME
# among them overrides the fresh one). start_in names the directory it is
# started in: "src" (the default) the repository's root, "home" its fresh
# HOME, as the desktop menu starts programs.
run_no=0
start_in=src
tazra_start() {
  run_no=$((run_no + 1))
  local run=$tmp/run$run_no
  mkdir -p "$run/home" "$run/xdg" "$run/probe"
  chmod 700 "$run/xdg"
  home=$run/home
  xdg=$run/xdg
  probe=$run/probe
  out=$run/stdout
  err=$run/stderr
  probe_no=0
  local cwd=$src
  [ "$start_in" = home ] && cwd=$home
  (cd "$cwd" && exec env HOME="$home" XDG_RUNTIME_DIR="$xdg" GTK_MODULES="$probe_module" \
    TAZRA_PROBE="$probe" "$@" "$bin" >"$out" 2>"$err") &
  pid=$!
  e2e_pids="$e2e_pids $pid"
  stage=$xdg/tazra/window-$pid
  tazra_window || return 1
  probe_dump || return 1
  learn_scale
}

# tazra_window: waits for the visible window named "Tazra" of this run's
# process.
tazra_window() {
  wid=""
  window_or_end() {
    wid=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Tazra$' 2>/dev/null | head -n 1)
    [ -n "$wid" ] || gone
  }
  wait_for 20 window_or_end
  if [ -z "$wid" ]; then
    bad "the window \"Tazra\" appears (stdout: $(head -c 300 "$out"); stderr: $(head -c 300 "$err"))"
    return 1
  fi
  xdotool windowfocus --sync "$wid" 2>/dev/null
  return 0
}

alive() { kill -0 "$pid" 2>/dev/null; }
gone() { ! kill -0 "$pid" 2>/dev/null; }

# tazra_wait_exit SECONDS: waits for the program to end; sets $status
# ("running" when it did not end in time).
tazra_wait_exit() {
  status=running
  if wait_for "$1" gone; then
    wait "$pid"
    status=$?
  fi
}

tazra_kill() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# ---- the probe ------------------------------------------------------------

# probe_dump: asks the program for a dump of its windows; the answer's path
# in $dump. Fails when the program gives none within 10 s.
probe_dump() {
  probe_no=$((probe_no + 1))
  dump=$probe/answer-$probe_no
  # the FIFO appears when GTK loads the probe; writing blocks only while
  # nobody reads, hence the time limit
  if ! wait_for 10 test -p "$probe/ask" ||
    ! timeout 10 sh -c 'printf "%s\n" "$1" >"$2"' sh "$probe_no" "$probe/ask" ||
    ! wait_for 10 test -f "$dump"; then
    bad "the program answers the probe (is it running? $(alive && echo yes || echo no))"
    dump=/dev/null
    return 1
  fi
}

# probe_at_rest: a dump taken while no handler runs (main loop depth 1).
probe_at_rest() {
  local n=0
  while probe_dump; do
    [ "$(info_field depth)" = 1 ] && return 0
    n=$((n + 1))
    [ "$n" -ge 400 ] && break
    sleep 0.05
  done
  bad "the program comes to rest"
  return 1
}

info_field() { awk -F'\t' -v want="$1" '$1 == "kind=info" { for (i = 2; i <= NF; i++) { k = substr($i, 1, index($i, "=") - 1); if (k == want) print substr($i, index($i, "=") + 1) } }' "$dump"; }

# widgets [NAME=value ...]: the kind=widget lines of $dump that hold all of
# the given fields exactly.
widgets() {
  awk -F'\t' -v conds="$(printf '%s\t' "$@")" '
    BEGIN { n = split(conds, c, "\t") - 1 }
    $1 == "kind=widget" {
      for (i = 1; i <= n; i++) { found = 0; for (j = 1; j <= NF; j++) if ($j == c[i]) found = 1; if (!found) next }
      print
    }' "$dump"
}

# field NAME: the value of field NAME in each line of standard input (\n, \t
# and \\ decoded).
field() {
  awk -F'\t' -v want="$1" '{
    for (i = 1; i <= NF; i++) {
      k = substr($i, 1, index($i, "=") - 1)
      if (k != want) continue
      v = substr($i, index($i, "=") + 1); out = ""
      while ((p = index(v, "\\")) > 0) {
        e = substr(v, p + 1, 1)
        out = out substr(v, 1, p - 1) (e == "n" ? "\n" : e == "t" ? "\t" : e)
        v = substr(v, p + 2)
      }
      print out v
    }
  }'
}

# rows ID: the texts of the rows of the tree view with that id, one a line.
rows() { awk -F'\t' -v p="parent=$1" '$1 == "kind=row" && $2 == p' "$dump" | field text; }

# at X Y [NAME=value ...]: the widgets placed in the window's fixed container
# at the unscaled position X, Y of the layout.
at() {
  local x=$1 y=$2
  shift 2
  widgets "pos=$(sc "$x"),$(sc "$y")" "$@"
}

# ---- scale and clicks --------------------------------------------------------

# The window scales every size and position of its layout by the default
# font's size in points / 10 and by the Xft resolution (dots per inch,
# whole) / 78, rounding half to even.
learn_scale() {
  xft_dpi=$(info_field xft-dpi)
  font_points=$(info_field font-name | awk '{ print int($NF) }')
}
sc() { awk -v v="$1" -v d="$xft_dpi" -v f="$font_points" 'BEGIN { printf "%.0f", v * (int(f) / 10.0) * (int(d / 1024) / 78.0) }'; }

# click_control X Y W H: a left click in the middle of the control that the
# layout puts at X, Y with size W x H.
click_control() {
  local cx cy
  cx=$(($(sc "$1") + $(sc "$3") / 2))
  cy=$(($(sc "$2") + $(sc "$4") / 2))
  # (no --sync: it waits for a motion that never comes when the pointer is
  # already there; the click follows the move on the same connection)
  xdotool mousemove --window "$wid" "$cx" "$cy" click 1
}

# ---- controls found by what they show ----------------------------------------

# main_widgets [NAME=value ...]: like widgets, only those of the main window
# that are on the screen.
main_widgets() { widgets "window=$(widgets type=GtkWindow title=Tazra | head -n 1 | field id)" mapped=1 "$@"; }

# widget_middle: the middle of the widget of the dump line on standard
# input, as "X Y" in its window (nothing when it is not on the screen).
widget_middle() {
  awk -F'\t' '{ for (i = 1; i <= NF; i++) { k = substr($i, 1, index($i, "=") - 1); v[k] = substr($i, index($i, "=") + 1) }
    if (v["top"] == "") exit
    split(v["top"], t, ","); split(v["alloc"], a, ","); print t[1] + int(a[3] / 2), t[2] + int(a[4] / 2); exit }'
}

# click_main WHAT NAME=value ...: a left click in the middle of the first
# widget of the main window that holds the fields, where the last dump saw
# it on the screen (the controls keep their places), else where a fresh
# dump sees it ($dump stays the one before). So a click needs no answer of
# the program when the last dump shows the control, as while a handler
# runs long. WHAT names the control for a failure.
click_main() {
  local what=$1 keep=$dump xy
  shift
  xy=$(main_widgets "$@" | head -n 1 | widget_middle)
  if [ -z "$xy" ]; then
    probe_dump || return 1
    xy=$(main_widgets "$@" | head -n 1 | widget_middle)
    dump=$keep
  fi
  if [ -z "$xy" ]; then
    bad "the window shows $what"
    return 1
  fi
  # shellcheck disable=SC2086
  xdotool mousemove --window "$wid" $xy click 1
}

# click_labelled LABEL: clicks the button or check button labelled LABEL.
click_labelled() { click_main "a control labelled \"$1\"" "label=$1"; }

# Controls that the tests press, by their labels.
click_create() { click_labelled "$(in_language Create)"; }
click_save() { click_labelled "$(in_language Save)"; }
click_exit() { click_labelled "$(in_language Exit)"; }
click_help() { click_labelled "$(in_language Help)"; }
click_check_3d() { click_labelled 3D; }
click_check_shadow() { click_labelled "$(in_language Shadow)"; }
click_check_extra() { click_labelled "$(in_language Extra)"; }
click_entry() { click_main "the text entry" type=GtkEntry; }

# ---- the font list, by family name ------------------------------------------

# font_list: the dump line of the font list.
font_list() { widgets type=GtkTreeView | head -n 1; }
# selected_family: the family of the font list's selected row (a fresh dump).
selected_family() {
  probe_dump || return 1
  local view
  view=$(font_list)
  rows "$(field id <<<"$view")" | sed -n "$(($(field selected <<<"$view") + 1))p"
}

# pick_family FAMILY: selects the row FAMILY of the font list as a user
# does: a click into the list, Home, then Down to the row; waits until the
# list shows it selected. Fails when the list has no such row.
pick_family() {
  local index keys=(Home) k
  probe_dump || return 1
  index=$(rows "$(font_list | field id)" | grep -n -x -F -- "$1" | head -n 1 | cut -d: -f1)
  if [ -z "$index" ]; then
    bad "the font list offers $1"
    return 1
  fi
  index=$((index - 1))
  for ((k = 0; k < index; k++)); do keys+=(Down); done
  click_main "the font list" type=GtkTreeView || return 1
  xdotool key --delay 1 "${keys[@]}"
  selected_is() { probe_dump && [ "$(font_list | field selected)" = "$1" ]; }
  wait_for 10 selected_is "$index" || { bad "the font list selects $1"; return 1; }
}

# need_family FAMILY [TEXT]: ends the test as skipped (77) unless FAMILY is
# installed (and, with TEXT, draws every character of it itself).
need_family() {
  family_installed "$1" || skip_test "needs the family $1"
  [ -z "${2:-}" ] || text_drawable "$2" "$1" || skip_test "needs $1 to draw$missing_chars"
}

# set_entry TEXT: replaces the entry's text by TEXT, typed, and waits until
# the entry holds it.
set_entry() {
  click_entry
  xdotool key --clearmodifiers ctrl+a BackSpace
  [ -n "$1" ] && xdotool type --delay 0 "$1"
  entry_is() { probe_dump && [ "$(entry_text)" = "$1" ]; }
  wait_for 5 entry_is "$1" || bad "the entry takes the text \"$1\""
}

# wait_refresh: waits until the 400 ms refresh has run at least once more,
# seen by the preview following a changed entry (the entry's text is the
# same afterwards).
wait_refresh() {
  local text
  probe_dump
  text=$(entry_text)
  preview_is() { probe_dump && [ "$(preview_text)" = "$1" ]; }
  set_entry "$text."
  wait_for 5 preview_is "$text." || bad "the preview follows the entry"
  set_entry "$text"
  wait_for 5 preview_is "$text" || bad "the preview follows the entry"
}

# ---- the layout ----------------------------------------------------------------

# Where the window lays out the controls that tests find by their place,
# in its unscaled units ("X Y", or "X Y W H" for the click helpers): the
# color buttons' column, the extra combo box, the outline's row, and what
# lies below the settings' frame.
colors_x=495
extra_combo="372 126 163 22"
outline_check="240 151 65 25"
outline_width_spin="360 151 36 23"
outline_color_button="402 151 40 22"
spacing_spin="499 151 36 23"
entry_at="15 196"
entry_box="15 196 530 25"
preview_at="15 236"
preview_box="15 236 530 75"
image_at="15 310"
area_w=530 area_h=150
image_box="15 310 $area_w $area_h"
image_middle="280 385"
status_at="15 470"

# ---- what the window shows --------------------------------------------------

# shellcheck disable=SC2086
status_text() { at $status_at type=GtkLabel | field text; }
# shellcheck disable=SC2086
preview_text() { at $preview_at type=GtkLabel | field text; }
# shellcheck disable=SC2086
preview_font() { at $preview_at type=GtkLabel | field font; }
# shellcheck disable=SC2086
entry_text() { at $entry_at type=GtkEntry | field text; }
# The image widgets of the image area, and the picture the top one shows.
# shellcheck disable=SC2086
image_boxes() { at $image_at type=GtkEventBox; }
image_pixels() {
  local top
  top=$(image_boxes | tail -n 1 | field id)
  [ -n "$top" ] && widgets "parent=$top" type=GtkImage | field pixels
}

# whole_in_area SHOWN LOGO: whether a picture of LOGO pixels ("w,h") shown
# as SHOWN is shown whole: as it is when it fits the image area
# at the screen's scale, else scaled down into the area (touching two of
# its sides), its aspect kept.
whole_in_area() {
  awk -v s="$1" -v l="$2" -v aw="$(sc $area_w)" -v ah="$(sc $area_h)" 'BEGIN {
    if (split(s, a, ",") != 2 || split(l, b, ",") != 2) exit 1
    if (b[1] <= aw && b[2] <= ah) exit !(a[1] == b[1] && a[2] == b[2])
    d = a[1] * b[2] - a[2] * b[1]; if (d < 0) d = -d
    exit !(a[1] <= aw && a[2] <= ah && (a[1] == aw || a[2] == ah) && d <= (b[1] > b[2] ? b[1] : b[2]))
  }'
}
# expect_whole_in_area WHAT SHOWN LOGO: checks whole_in_area.
expect_whole_in_area() {
  if whole_in_area "$2" "$3"; then ok "$1 (a $3 picture shown at $2)"; else
    bad "$1"
    printf '  a picture of %s shown at %s in an area of %s,%s\n' "$3" "$2" "$(sc $area_w)" "$(sc $area_h)"
  fi
}

# shot_area X Y W H FILE: a screenshot of a part of the window, in layout
# units.
shot_area() {
  import -window "$wid" -crop "$(sc "$3")x$(sc "$4")+$(sc "$1")+$(sc "$2")" +repage "$5" 2>/dev/null
}
# Number of pixels that differ between two pictures of the same size.
pixels_differ() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{ print int($1) }'; }
# same_picture A B: the same picture, every channel: the pixels with
# their alpha, and the alpha alone (which a comparison of colors might
# pass over).
same_picture() {
  convert "$1" -alpha extract "$tmp/alpha-1.png" && convert "$2" -alpha extract "$tmp/alpha-2.png" &&
    [ "$(pixels_differ "$1" "$2")" = 0 ] && [ "$(pixels_differ "$tmp/alpha-1.png" "$tmp/alpha-2.png")" = 0 ]
}
# Number of different colors in a picture.
colors() { convert "$1" -format '%k' info: 2>/dev/null; }

# ---- sounds ------------------------------------------------------------------

# sound_spy: puts an mpg123 first on $PATH (pass PATH="$spy_path" to
# tazra_start) that notes each sound it is asked for in $sounds and plays it
# with the real mpg123 on its dummy output: a test machine has no sound card,
# and mpg123 without one may spin for ever. Sets $real_mpg123 (empty when
# mpg123 is not installed; the program then plays nothing).
sound_spy() {
  real_mpg123=$(command -v mpg123 || true)
  sounds=$tmp/sounds
  spy_path=$tmp/bin:$PATH
  mkdir -p "$tmp/bin"
  : >"$sounds"
  [ -n "$real_mpg123" ] || return 0
  cat >"$tmp/bin/mpg123" <<EOF
#!/bin/sh
echo "\$*" >>'$sounds'
exec '$real_mpg123' -o dummy "\$@"
EOF
  chmod +x "$tmp/bin/mpg123"
}

# ---- the console --------------------------------------------------------------

# console_count PATTERN: how many lines of standard output hold the fixed
# text PATTERN.
console_count() { grep -cF -- "$1" "$out" 2>/dev/null || true; }
# wait_console N PATTERN: waits until at least N lines hold PATTERN.
wait_console() { wait_for 30 sh -c '[ "$(grep -cF -- "$2" "$3")" -ge "$1" ]' sh "$1" "$2" "$out"; }

# save_and_wait: clicks "Save" and waits until its console line is out and
# the program is at rest again.
save_and_wait() {
  local before
  before=$(console_count "Saving file ")
  click_save
  wait_console $((before + 1)) "Saving file " || { bad "Save prints its console line"; return 1; }
  probe_at_rest
}

# The line of 50 hyphens that ends a Create's report.
dashes=--------------------------------------------------

# create_and_wait: clicks "Create" and waits until the report is closed and
# the program is at rest again. Fails after 30 s.
create_and_wait() {
  local before t0=$(date +%s%N)
  before=$(grep -c -x -- "$dashes" "$out")
  click_create
  # the report opens and closes with a line of dashes
  if ! wait_for 30 sh -c '[ "$(grep -c -x -- "$1" "$2")" -ge "$3" ]' sh "$dashes" "$out" $((before + 2)); then
    bad "Create finishes its console report"
    return 1
  fi
  probe_at_rest
  [ -n "${E2E_TIMING:-}" ] && echo "     (Create took $(( ($(date +%s%N) - t0) / 1000000 )) ms)"
  return 0
}

# need_gtk3_python: sets $python to a python3 that loads GTK 3 (Debian's
# own, which python3-gi installs into: one of another installation earlier
# on PATH lacks it), or ends the test as skipped, saying why
need_gtk3_python() {
  python=/usr/bin/python3
  [ -x "$python" ] || python=python3
  "$python" -c 'import gi; gi.require_version("Gtk", "3.0"); from gi.repository import Gtk' 2>/dev/null ||
    skip_test "python3 cannot load GTK 3 (python3-gi, gir1.2-gtk-3.0: scripts/install-deps test)"
}

# expect_recipe_taken LOGO TEXT FAMILY: once a logo's recipe was opened
# (the console said so), Create ran with it: the text and family are the
# recipe's, the status shows the new logo's size, and the new logo is
# LOGO's every pixel
expect_recipe_taken() {
  wait_for 30 sh -c '[ "$(grep -c -x -- "$1" "$2")" -ge 2 ]' sh "$dashes" "$out" || bad "Create finishes its report"
  probe_at_rest
  expect_eq "the text is the recipe's" "$(entry_text)" "$2"
  expect_eq "the family is the recipe's" "$(selected_family)" "$3"
  expect_eq "the status shows the new logo's size" "$(status_text)" "Image size: $(identify -format '%w x %h' "$1")"
  expect_eq "Create made the very logo again" "$(pixels_differ "$1" "$stage/tazra.png")" 0
  expect_true "the program lives on" alive
}

# geometry WINDOW: "X Y W H" of a window on the screen
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

# overlaps A B: whether the rectangles "X Y W H" A and B meet
overlaps() {
  local a b
  read -r -a a <<<"$1"
  read -r -a b <<<"$2"
  [ $((a[0])) -lt $((b[0] + b[2])) ] && [ $((b[0])) -lt $((a[0] + a[2])) ] &&
    [ $((a[1])) -lt $((b[1] + b[3])) ] && [ $((b[1])) -lt $((a[1] + a[3])) ]
}

# start_icewm: the window manager icewm, with a HOME of its own (no user's
# preferences, nothing left behind) and its output in $tmp/icewm.log,
# stopped with the test; where it is not installed, the test fails.
# wait_icewm: waits until it names itself on the root window.
start_icewm() {
  command -v icewm >/dev/null || { bad "icewm is installed (scripts/install-deps test)"; finish; }
  mkdir -p "$tmp/wm-home"
  HOME=$tmp/wm-home icewm >"$tmp/icewm.log" 2>&1 &
  e2e_pids="$e2e_pids $!"
}
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_icewm() {
  wait_for 20 wm_up || { bad "icewm starts (log: $(head -c 300 "$tmp/icewm.log"))"; finish; }
}
