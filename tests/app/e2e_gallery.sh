#!/bin/bash
# The galleries of the real window, end to end: "Effects…", "Compose
# methods…" and "Lights…" of the image area's menu open a dialog that shows
# the throbber while the contact sheet of every choice renders (the window
# answering meanwhile), then the sheet; a click on a cell, found through the
# layout the program reports, sets that choice, ticks its check button,
# closes the dialog and makes the same logo as choosing it by hand; a
# variant that fails says why in its cell; closing the dialog while it
# renders (its button, Escape, the window manager) leaves no process and no
# file of it; the dialog fits the screen.
# usage: e2e_gallery.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE [wm]
#   (under tests/lib/with-xvfb; "wm": only the effects gallery, under icewm
#   with its taskbar, the dialog and its frame inside the work area; with
#   TAZRA_SHOTS set to a directory, the screen with the effects gallery is
#   left there as gallery-<dpi>.png, or gallery-wm-<size>-<dpi>.png)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_controls.sh"
. "$1/tests/lib/convert_gate.sh"
choices_def=$1/pipeline/choices.def
. "$1/tests/lib/choices.sh"
mode=${5:-full}
e2e_init "$1" "$2" "$3" "$4" "gallery-$mode"

shot=gallery-${dpi:-default}
# work_area: x y width height of the first desktop's work area (the whole
# screen without a window manager)
work_area() {
  xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p' | grep . ||
    xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print 0, 0, d[1], d[2] }'
}
if [ "$mode" = wm ]; then
  shot=gallery-wm-${screen%x*}-${dpi:-default}
  start_icewm
  taskbar_up() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q '= *[0-9]'; }
  wait_for 20 taskbar_up || { bad "icewm starts ($(head -c 300 "$tmp/icewm.log"))"; finish; }
fi

sound_spy
convert_gate "$spy_path"
# A convert before the gate's that refuses the Shepard effect while the
# test asks it to: a variant that fails.
mkdir -p "$tmp/refuse"
cat >"$tmp/refuse/convert" <<EOF
#!/bin/sh
if [ -e '$tmp/refuse-shepard' ]; then
  case "\$*" in *Shepards*) echo "convert: the test refuses Shepards" >&2; exit 1 ;; esac
fi
exec '$gate/bin/convert' "\$@"
EOF
chmod +x "$tmp/refuse/convert"
tazra_start PATH="$tmp/refuse:$gate_path" || { finish; exit 1; }
probe_at_rest
set_entry "Ab"
# a smaller logo than the default: the same work, sooner done (under the
# window manager the default, as a user starts)
if [ "$mode" != wm ]; then
  spin_type 285 50 45 23 240 Tab
  spin_type 383 50 45 23 150 Tab
  sized() { probe_dump && [ "$(at 285 50 type=GtkSpinButton | field value) $(at 383 50 type=GtkSpinButton | field value)" = "240 150" ]; }
  wait_for 5 sized || bad "the logo's size is set to 240 x 150"
fi

# ---- helpers ---------------------------------------------------------------------
# the mapped gallery dialog titled $1 in $dump: "ID XID", nothing when none
gallery_of() { widgets type=GtkDialog mapped=1 "title=$1" | awk -F'\t' '{ for (i = 1; i <= NF; i++) { k = substr($i, 1, index($i, "=") - 1); v[k] = substr($i, index($i, "=") + 1) } print v["id"], v["xid"]; exit }'; }
# gallery_picture ID: the image the dialog shows (not its button's icon)
gallery_picture() { widgets "window=$1" type=GtkImage | grep -vE $'\tstorage=4(\t|$)'; }
gallery_open() { probe_now && found=$(gallery_of "$title") && [ -n "$found" ]; }
gallery_gone() { probe_now && [ -z "$(gallery_of "$title")" ]; }
sheet_shown() { probe_now && [ "$(gallery_picture "${found% *}" | field storage)" = 3 ]; }
# laid_out: the gallery ready for a click at a place the dump gives: in two
# dumps one after the other, taken at rest, the picture has the same place
# and room for all of its pixels, and the dialog's window on the X server
# has the size the toolkit gave the dialog (the sheet replaces the throbber,
# then the dialog grows and moves: a click computed before that lands
# elsewhere)
# (layout_now sets $layout, and runs in this shell: the probe's requests
# are counted here)
layout_now() {
  layout=
  probe_now && [ "$(info_field depth)" = 1 ] || return 1
  local pic
  pic=$(gallery_picture "${found% *}")
  layout="$(field alloc <<<"$pic") $(field top <<<"$pic") $(field pixels <<<"$pic")"
  layout+=" $(widgets "id=${found% *}" | field alloc)"
  layout+=" $(xwininfo -id "${found#* }" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "," h }')"
}
laid_out() {
  local first
  layout_now && first=$layout && layout_now && [ "$first" = "$layout" ] &&
    awk -v s="$layout" 'BEGIN { split(s, f, " "); split(f[1], room, ","); split(f[3], px, ",")
      split(f[4], dialog, ","); split(f[5], x, ",")
      exit !(room[3] >= px[1] && room[4] >= px[2] && dialog[3] == x[1] && dialog[4] == x[2]) }'
}
# The layout of the last gallery, as the program reports it: the scale and
# each cell "LABEL at X,Y W x H".
gallery_report() { awk '/^Gallery: / { n = NR } { line[NR] = $0 } END { for (i = n; i <= NR && line[i] != "'"$dashes"'"; i++) print line[i] }' "$out"; }
# cell_point LABEL [FX FY]: where the point at FX, FY (shares of its width
# and height; 0.5 0.5, its middle, by default) of LABEL's cell lies in the
# dialog's window, from the reported layout, the scale and the picture's
# place
cell_point() {
  local scale cell top
  scale=$(gallery_report | sed -n 's/^Gallery: .*, shown at \([0-9.]*\)$/\1/p')
  cell=$(gallery_report | grep -F "Cell:           $1 at ")
  top=$(gallery_picture "${found% *}" | field top)
  awk -v c="${cell##* at }" -v s="$scale" -v t="$top" -v fx="${2:-0.5}" -v fy="${3:-0.5}" 'BEGIN {
    split(c, a, "[ ,]"); split(t, p, ",")
    printf "%d %d\n", p[1] + (a[1] + a[3] * fx) * s, p[2] + (a[2] + a[5] * fy) * s }'
}
# What belongs to a gallery: processes started by the window (its forked
# child and everything under it) and the work directories in the runtime
# directory.
descendants() { ps -eo pid=,ppid= | awk -v p="$pid" '{ parent[$1] = $2 } END { for (c in parent) { if (c == p) continue; q = c; while (q in parent && q != p && q > 1) q = parent[q]; if (q == p) print c } }'; }
work_files() { find "$xdg" -mindepth 1 -maxdepth 1 ! -name tazra | sort; find "$xdg/tazra" | sort; }

# ---- no text, no gallery --------------------------------------------------------------
title=Effects
set_entry ""
open_gallery "Effects…"
probe_at_rest
expect_eq "with no text: no gallery opens" "$(gallery_of Effects)" ""
expect_eq "... and the status asks for a text" "$(status_text)" "Type a text first, then open a gallery."
set_entry "Ab"

# ---- the effects gallery: a click on "Neon" ----------------------------------------
open_gallery "Effects…"
expect_true "Effects…: the gallery dialog opens" wait_for 10 gallery_open
wait_console 1 "Gallery:" || bad "the effects gallery reports its layout"
expect_true "the sheet replaces the throbber" wait_for 10 sheet_shown
report=$(gallery_report)
expect_eq "the sheet holds every effect, in the order of the combo box" \
  "$(grep '^Cell: ' <<<"$report" | sed 's/^Cell: *//; s/ at [0-9].*//' | paste -sd'|')" "$(at 372 126 type=GtkComboBox | field items)"
# the dialog and the window manager's frame around it within the work area
framed() { [ "$mode" != wm ] || xprop -id "${found#* }" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= *[0-9]'; }
wait_for 10 framed || bad "the window manager frames the gallery"
settled() { local a b; a=$(xwininfo -id "${found#* }" | grep Absolute); sleep 0.2; b=$(xwininfo -id "${found#* }" | grep Absolute); [ "$a" = "$b" ]; }
wait_for 5 settled
read -r ax ay aw ah <<<"$(work_area)"
read -r dx dy dw dh <<<"$(xwininfo -id "${found#* }" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')"
fl=0 fr=0 ft=0 fb=0
[ "$mode" = wm ] && IFS=', ' read -r fl fr ft fb <<<"$(xprop -id "${found#* }" _NET_FRAME_EXTENTS | sed 's/.*= *//')"
expect_true "the dialog (${dw}x$dh at $dx,$dy, frame $fl,$fr,$ft,$fb) lies in the work area (${aw}x$ah at $ax,$ay)" \
  test $((dx - fl)) -ge "$ax" -a $((dy - ft)) -ge "$ay" -a $((dx + dw + fr)) -le $((ax + aw)) -a $((dy + dh + fb)) -le $((ay + ah))
pic=$(gallery_picture "${found% *}")
expect_true "the sheet is shown whole in the dialog" \
  awk -v p="$(field pixels <<<"$pic")" -v t="$(field top <<<"$pic")" -v w="$dw" -v h="$dh" 'BEGIN {
    split(p, a, ","); split(t, b, ","); exit !(b[1] >= 0 && b[2] >= 0 && b[1] + a[1] <= w && b[2] + a[2] <= h) }'
echo "     (the sheet of $(gallery_report | sed -n 's/^Gallery: *//p') in a dialog of ${dw}x$dh)"
if [ -n "${TAZRA_SHOTS:-}" ]; then
  mkdir -p "$TAZRA_SHOTS" && import -window root "$TAZRA_SHOTS/$shot.png" 2>/dev/null
fi
creates=$(grep -c -x -- "$dashes" "$out")
wait_for 10 laid_out || bad "the effects gallery is laid out for a click"
echo "     (picture room, place, pixels; dialog; its window on the screen: $layout)"
xdotool mousemove --window "${found#* }" $(cell_point Neon) click 1
expect_true "a click on a cell closes the gallery" wait_for 10 gallery_gone
expect_true "... and Creates" wait_for 30 sh -c '[ "$(grep -c -x -- "$1" "$2")" -ge "$3" ]' sh "$dashes" "$out" $((creates + 2))
probe_at_rest
expect_eq "... with Neon chosen and Extra ticked" "$(at 372 126 type=GtkComboBox | field text) $(at 240 126 | field active)" "Neon 1"
cp "$(readlink -f "$stage/tazra.png")" "$tmp/from-gallery.png"
if [ "$mode" = wm ]; then
  tazra_kill
  finish
  exit
fi
# the same by hand: another effect, Extra off, then Neon and Extra, Create
neon=$(at 372 126 type=GtkComboBox | field active)
combo_pick $extra_combo 0
click_check_extra
probe_at_rest
combo_pick $extra_combo "$neon"
click_check_extra
create_and_wait
expect_eq "by hand: Neon and Extra" "$(at 372 126 type=GtkComboBox | field text) $(at 240 126 | field active)" "Neon 1"
expect_eq "the logo of the click is the logo of Neon chosen by hand (AE)" \
  "$(pixels_differ "$tmp/from-gallery.png" "$stage/tazra.png")" 0
convert "$tmp/from-gallery.png" -alpha extract "$tmp/alpha-1.png"
convert "$stage/tazra.png" -alpha extract "$tmp/alpha-2.png"
expect_eq "... in its transparency too (AE of the alpha)" "$(pixels_differ "$tmp/alpha-1.png" "$tmp/alpha-2.png")" 0

# ---- the lights: a click on "↗" in a sheet scaled down ----------------------------------
# Logos of 800 x 48 give cells wider than a fifth of any screen: the sheet
# comes larger than the room and is shown scaled down, clicks mapped back.
spin_type 285 50 45 23 800 Tab
spin_type 383 50 45 23 48 Tab
sized() { probe_dump && [ "$(at 285 50 type=GtkSpinButton | field value) $(at 383 50 type=GtkSpinButton | field value)" = "800 48" ]; }
wait_for 5 sized || bad "the logo's size is set to 800 x 48"
click_check_shadow # off: the click ticks it again
probe_at_rest
title=Lights
before=$(console_count "Gallery:")
open_gallery "Lights…"
wait_for 10 gallery_open && wait_console $((before + 1)) "Gallery:" && wait_for 10 sheet_shown ||
  bad "Lights…: the gallery shows its sheet"
expect_eq "the lights' sheet holds the light arrows" "$(gallery_report | grep -c '^Cell: ')" "$(choices APP_LIGHT | wc -l)"
expect_true "... shown scaled down ($(gallery_report | sed -n 's/.*, shown at //p'))" \
  awk -v s="$(gallery_report | sed -n 's/^Gallery: .*, shown at //p')" 'BEGIN { exit !(s > 0 && s < 1) }'
creates=$(grep -c -x -- "$dashes" "$out")
wait_for 10 laid_out || bad "the lights' gallery is laid out for a click"
echo "     (picture room, place, pixels; dialog; its window on the screen: $layout)"
xdotool mousemove --window "${found#* }" $(cell_point ↗) click 1
expect_true "a click on ↗ closes the gallery" wait_for 10 gallery_gone
wait_for 30 sh -c '[ "$(grep -c -x -- "$1" "$2")" -ge "$3" ]' sh "$dashes" "$out" $((creates + 2))
probe_at_rest
expect_eq "... with ↗ chosen and Shadow ticked" "$(at 372 101 type=GtkComboBox | field text) $(at 240 101 | field active)" "↗ 1"
spin_type 285 50 45 23 240 Tab
spin_type 383 50 45 23 150 Tab

# ---- a variant that fails says why in its cell ---------------------------------------------
: >"$tmp/refuse-shepard"
title=Effects
before=$(console_count "Gallery:")
open_gallery "Effects…"
wait_for 10 gallery_open && wait_console $((before + 1)) "Gallery:" && wait_for 10 sheet_shown ||
  bad "Effects… again: the gallery shows its sheet"
expect_match "the Shepard cell is reported not made, with the reason" "$(gallery_report | grep -F 'Cell:           Shepard ')" \
  'not made: .*Shepard'
expect_eq "the other cells are made" "$(gallery_report | grep '^Cell: ' | grep -vc 'not made')" \
  $(($(choices APP_EFFECT | wc -l) - 1))
# near the top left corner of the cell, where its text does not reach
read -r cx cy <<<"$(cell_point Shepard 0.1 0.12)"
import -window "${found#* }" "$tmp/failed.png" 2>/dev/null
expect_eq "the Shepard cell shows in the color of a failure" \
  "$(convert "$tmp/failed.png" -crop "1x1+$cx+$cy" -format '%[hex:u.p]' info: 2>&1 | cut -c1-6)" F6D0D0
rm -f "$tmp/refuse-shepard"
close_button=$(in_dialog "${found% *}" type=GtkButton label=gtk-close)
xdotool mousemove --window "${found#* }" $close_button click 1
expect_true "the Close button closes a gallery that is done" wait_for 10 gallery_gone

# ---- closed while it renders: nothing left --------------------------------------------
# The gate holds the gallery's first convert; the dialog is closed each of
# the three ways a user closes it.
files_before=$(work_files)
reports=$(console_count "Gallery:")
for how in button Escape "window manager"; do
  title="Compose methods"
  gate_close
  open_gallery "Compose methods…"
  wait_for 10 gallery_open || bad "$how: the compose gallery opens"
  gate_wait_held || bad "$how: the gallery renders (its convert waits at the gate)"
  probe_now
  expect_eq "$how: the throbber shows while it renders" \
    "$(gallery_picture "${found% *}" | field file | sed 's#.*/##') $(gallery_picture "${found% *}" | field storage)" "throbber.gif 6"
  expect_eq "$how: the window answers meanwhile (main loop at rest)" "$(info_field depth)" 1
  expect_true "$how: the gallery has processes and a work directory while it renders" \
    test -n "$(descendants)" -a "$(work_files)" != "$files_before"
  case $how in
  button) xdotool mousemove --window "${found#* }" $(in_dialog "${found% *}" type=GtkButton label=gtk-close) click 1 ;;
  Escape) xdotool windowfocus --sync "${found#* }" key Escape ;;
  *) "$x_close" "${found#* }" ;;
  esac
  expect_true "$how: closing the dialog closes it at once" wait_for 2 gallery_gone
  # its work stops in the background, and leaves nothing
  all_gone() { [ -z "$(descendants)" ] && [ "$(work_files)" = "$files_before" ]; }
  wait_for 10 all_gone
  expect_eq "$how: no process of the gallery is left" "$(descendants | while read -r p; do ps -o pid=,args= -p "$p"; done)" ""
  expect_eq "$how: no file of it is left" "$(work_files)" "$files_before"
  expect_eq "$how: no Gallery report" "$(console_count "Gallery:")" "$reports"
  rm -f "$gate/hold" "$gate/held"
done
expect_true "the window still runs" alive

# Ctrl+Q while a gallery renders: the window ends as Exit ends it, and its
# gallery's work first.
gate_close
open_gallery "Compose methods…"
gate_wait_held || bad "Ctrl+Q: the gallery renders"
xdotool windowfocus --sync "$wid" key --clearmodifiers ctrl+q
tazra_wait_exit 10
expect_eq "Ctrl+Q while a gallery renders: the window ends with status 0" "$status" 0
# (the program's copies: the processes of this test that run its binary)
copies() { for p in $(test_processes); do [ "$(readlink "/proc/$p/exe")" = "$(readlink -f "$bin")" ] && echo "$p"; done; }
expect_eq "... and leaves no process of the gallery" "$(pgrep -f "$gate/bin/convert"; copies)" ""
expect_eq "... and no work directory" "$(find "$xdg" -mindepth 1 -maxdepth 1 ! -name tazra)" ""
rm -f "$gate/hold" "$gate/held"
finish
