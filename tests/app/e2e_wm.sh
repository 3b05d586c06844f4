#!/bin/bash
# The window under a real window manager with a taskbar, end to end: icewm
# reserves the bottom of the screen for its taskbar and draws a title bar
# and borders around the window; the window, its frame and its four buttons
# must lie wholly inside the work area that is left, and a click on Create
# (where a user clicks, so a taskbar over the button would take the click)
# must make a logo.
# usage: e2e_wm.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE
#   (under tests/lib/with-xvfb; TAZRA_XVFB_ARGS and TAZRA_XVFB_SCREEN give
#   the resolution and the screen; with TAZRA_SHOTS set to a directory, the
#   whole screen is left there as wm-<width>x<height>-<dpi>dpi.png;
#   TAZRA_TEST_LOCALE runs it in another language, tests/lib/e2e.sh)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
size=${screen%x*}
lang=${TAZRA_TEST_LOCALE:+-${TAZRA_TEST_LOCALE%%_*}}
e2e_init "$1" "$2" "$3" "$4" "wm-$size-${dpi:-default}$lang"
where="icewm, $size at ${dpi:-default} dpi${lang:+, ${lang#-}}"

# ---- the window manager and its taskbar ------------------------------------
start_icewm
# work_area: x y width height of the first desktop's work area
work_area() { xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p'; }
# the taskbar is up once the work area leaves room for it
taskbar_up() { local a; a=$(work_area) && [ -n "$a" ] && [ "$(cut -d' ' -f4 <<<"$a")" -lt "${size#*x}" ]; }
if ! wait_for 20 taskbar_up; then
  bad "$where: icewm starts and its taskbar takes room ($(work_area); log: $(head -c 300 "$tmp/icewm.log"))"
  finish
fi
read -r ax ay aw ah <<<"$(work_area)"
echo "     ($where: the work area is ${aw}x$ah at $ax,$ay)"

tazra_start || { finish; exit 1; }
# the window manager has framed the window once it tells the frame
framed() { xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= *[0-9]'; }
expect_true "$where: icewm frames the window" wait_for 10 framed
probe_at_rest

# inside X Y W H: whether the rectangle lies within the work area
inside() { [ "$1" -ge "$ax" ] && [ "$2" -ge "$ay" ] && [ $(($1 + $3)) -le $((ax + aw)) ] && [ $(($2 + $4)) -le $((ay + ah)) ]; }
read -r wx wy ww wh <<<"$(xwininfo -id "$wid" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')"
IFS=', ' read -r fl fr ft fb <<<"$(xprop -id "$wid" _NET_FRAME_EXTENTS | sed 's/.*= *//')"
echo "     ($where: the window is ${ww}x$wh at $wx,$wy in a frame of $fl,$fr,$ft,$fb; the toolkit draws at $((xft_dpi / 1024)) dpi)"
expect_true "$where: the window lies inside the work area" inside "$wx" "$wy" "$ww" "$wh"
expect_true "$where: its frame (title bar and borders) lies inside the work area" \
  inside $((wx - fl)) $((wy - ft)) $((ww + fl + fr)) $((wh + ft + fb))
for b in Help Create Save Exit; do
  b=$(in_language "$b")
  button=$(widgets type=GtkButton "label=$b")
  IFS=, read -r bx by <<<"$(field top <<<"$button")"
  IFS=, read -r bw bh <<<"$(field req <<<"$button")"
  expect_true "$where: \"$b\" (${bw}x$bh at $((wx + bx)),$((wy + by))) lies wholly inside the work area" \
    inside $((wx + bx)) $((wy + by)) "$bw" "$bh"
done

create_and_wait
expect_eq "$where: a click on Create makes a logo" "$(grep -c '^Image size: ' "$out")" 1
expect_whole_in_area "$where: the logo is shown" "$(image_pixels)" "$(identify -format '%w,%h' "$stage/tazra.png" 2>/dev/null)"
if [ -n "${TAZRA_SHOTS:-}" ]; then
  mkdir -p "$TAZRA_SHOTS" && import -window root "$TAZRA_SHOTS/wm-$size-${dpi:-default}dpi$lang.png" 2>/dev/null
fi

# ---- the help: framed by icewm, closed by its Close button ---------------------
click_help
dlg=$(timeout 10 xdotool search --sync --onlyvisible --name "^$(in_language Message)\$" 2>/dev/null | head -n 1)
expect_true "$where: Help opens the help dialog" test -n "$dlg"
if [ -n "$dlg" ]; then
  dialog_framed() { xprop -id "$dlg" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= *[0-9]'; }
  expect_true "$where: icewm frames the help dialog" wait_for 10 dialog_framed
  probe_at_rest
  dialog_id=$(widgets type=GtkMessageDialog | field id)
  close_button=$(widgets "window=$dialog_id" type=GtkButton label=gtk-close mapped=1)
  read -r dx dy dw dh <<<"$(xwininfo -id "$dlg" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')"
  IFS=, read -r bx by <<<"$(field top <<<"$close_button")"
  IFS=, read -r _ _ bw bh <<<"$(field alloc <<<"$close_button")"
  expect_true "$where: the help's Close button (${bw}x$bh at $((dx + bx)),$((dy + by))) lies wholly inside the work area" \
    inside $((dx + bx)) $((dy + by)) "${bw:-0}" "${bh:-0}"
  expect_eq "$where: the focus is on Close, not in the text" "$(field focus <<<"$close_button")" 1
  if [ -n "${TAZRA_SHOTS:-}" ]; then
    import -window root "$TAZRA_SHOTS/wm-$size-${dpi:-default}dpi$lang-help.png" 2>/dev/null
  fi
  # a real click where a user clicks: on the screen, not into the window
  xdotool mousemove $((dx + bx + bw / 2)) $((dy + by + bh / 2)) click 1
  help_gone() { probe_dump && [ "$(widgets type=GtkMessageDialog | field visible)" = 0 ]; }
  expect_true "$where: a click on Close closes the help" wait_for 10 help_gone
  expect_true "$where: the program goes on" alive
fi
tazra_kill
finish
