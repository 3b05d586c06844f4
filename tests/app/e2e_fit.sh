#!/bin/bash
# The window at the screen's resolution and on small screens, end to end:
# every text whole in the room it was given (labels, check boxes, buttons,
# combo boxes with each of their items, a long status line, the help
# dialog, which opens with nothing selected), the texts' controls widened
# over nothing; on a screen smaller than the scaled window, the window and
# its four buttons on the screen and Create making a logo; a logo larger
# than the image area shown whole in it.
# usage: e2e_fit.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE [texts|screen|logo]
#   (under tests/lib/with-xvfb; TAZRA_XVFB_ARGS and TAZRA_XVFB_SCREEN give
#   the resolution and the screen; with TAZRA_SHOTS set to a directory, the
#   window, the help dialog and the window after a failed Save are left
#   there as <name>-main.png, <name>-help.png and <name>-status.png, the
#   name TAZRA_SHOT_NAME or the resolution; TAZRA_TEST_LOCALE runs it in
#   another language, tests/lib/e2e.sh)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_controls.sh"
. "$1/tests/lib/e2e_faults.sh"
mode=${5:-texts}
e2e_init "$1" "$2" "$3" "$4" "fit-$mode-${dpi:-default}"
where="${dpi:-default} dpi, ${screen%x*}"

# cut_texts TITLE: one line for each text of the window titled TITLE that
# lacks room: wider than the room it was given, or reaching past the
# window's edge. Labels draw a text wider or taller than their room from
# its top left corner; a combo box's widest item must fit its cell.
cut_texts() {
  awk -F'\t' -v want="$1" '
    function get(k,   i) { for (i = 1; i <= NF; i++) if (index($i, k "=") == 1) return substr($i, length(k) + 2); return "" }
    $1 != "kind=widget" { next }
    get("parent") == -1 { inside = get("title") == want; split(get("alloc"), win, ","); next }
    !inside || get("mapped") != 1 || get("need") == "" { next }
    {
      split(get("need"), n, ","); split(get("room"), r, ","); split(get("top"), t, ",")
      what = get("type") " \"" get("text") "\" at " get("top")
      if (n[1] > r[1]) print what ": needs " n[1] " pixels of width, has " r[1]
      right = t[1] + (n[1] > r[1] ? n[1] : r[1]); bottom = t[2] + (n[2] > r[2] ? n[2] : r[2])
      if (right > win[3] || bottom > win[4]) print what ": reaches " right "," bottom " in a window of " win[3] "," win[4]
    }' "$dump"
}

# overlaps: the pairs of controls of the main window that cover each other
# (a frame around a control does not count). The title, the preview, the
# status label and the image area keep the places and sizes they have
# always had, which touch their neighbours; only the other controls widen.
overlaps() {
  local fixed
  fixed=$(widgets type=GtkFixed | head -n 1 | field id)
  widgets "parent=$fixed" | awk -F'\t' -v keep="$(sc 15),$(sc 5) $(sc 15),$(sc ${preview_at#* }) $(sc 15),$(sc ${status_at#* }) $(sc 15),$(sc ${image_at#* })" '
    function get(k,   i) { for (i = 1; i <= NF; i++) if (index($i, k "=") == 1) return substr($i, length(k) + 2); return "" }
    BEGIN { split(keep, kept, " "); for (i in kept) skip[kept[i]] = 1 }
    {
      split(get("pos"), p, ","); split(get("req"), q, ",")
      if (get("pos") in skip || q[2] <= 1) next
      n++; x[n] = p[1]; y[n] = p[2]; w[n] = q[1]; h[n] = q[2]; name[n] = get("type") " " get("pos")
    }
    END {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
        if (!(x[i] < x[j] + w[j] && x[j] < x[i] + w[i] && y[i] < y[j] + h[j] && y[j] < y[i] + h[i])) continue
        if ((x[i] <= x[j] && y[i] <= y[j] && x[i] + w[i] >= x[j] + w[j] && y[i] + h[i] >= y[j] + h[j]) ||
            (x[j] <= x[i] && y[j] <= y[i] && x[j] + w[j] >= x[i] + w[i] && y[j] + h[j] >= y[i] + h[i])) continue
        print name[i] " / " name[j]
      }
    }'
}

# The window's place and size on the screen: x y width height.
window_rect() { xwininfo -id "$wid" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'; }

shot() { [ -n "${TAZRA_SHOTS:-}" ] && mkdir -p "$TAZRA_SHOTS" && import -window "$1" "$TAZRA_SHOTS/$2.png" 2>/dev/null; return 0; }

# status_whole WHEN: the status label's text, centred, fits its room and
# ends left of the "Help" button, which lies over the label's right end.
status_whole() {
  local status nw nh rw rh lx hx
  status=$(at $status_at type=GtkLabel)
  IFS=, read -r nw nh <<<"$(field need <<<"$status")"
  IFS=, read -r rw rh <<<"$(field room <<<"$status")"
  lx=$(field top <<<"$status")
  hx=$(widgets type=GtkButton "label=$(in_language Help)" | field top)
  expect_true "$where, $1: the status line shows its text whole (needs ${nw}x$nh of ${rw}x$rh, $(field font <<<"$status"))" \
    test "$nw" -le "$rw" -a "$nh" -le "$rh" -a "$((${lx%,*} + (rw + nw) / 2))" -le "${hx%,*}"
}

# the main window's texts
texts_whole() {
  expect_eq "$where: every text of the window has room" "$(cut_texts Tazra)" ""
  expect_eq "$where: the controls widened for their texts cover nothing" "$(overlaps)" ""
}

if [ "$mode" = logo ]; then
  # ---- a logo of 800 x 800 and more in the image area of 530 x 150 -----------
  # A full block at 800 x 800 fills about the whole height, in a family
  # that has it.
  need_family "DejaVu Sans" "█"
  tazra_start || { finish; exit 1; }
  probe_at_rest
  pick_family "DejaVu Sans"
  type_text "█"
  spin_type 285 50 45 23 800 Tab
  spin_type 383 50 45 23 800 Tab
  sized() { probe_dump && [ "$(at 285 50 type=GtkSpinButton | field value),$(at 383 50 type=GtkSpinButton | field value)" = 800,800 ]; }
  expect_true "the size is set to 800 x 800" wait_for 5 sized
  create_and_wait
  logo=$(identify -format '%w,%h' "$stage/tazra.png" 2>/dev/null)
  expect_true "the logo is far taller than the area ($logo)" test "${logo#*,}" -ge 600
  expect_eq "the status line shows the logo's real size" "$(status_text)" "Image size: ${logo%,*} x ${logo#*,}"
  expect_whole_in_area "the image area shows the whole logo" "$(image_pixels)" "$logo"
  shot "$wid" "${TAZRA_SHOT_NAME:-logo}-main"
  box=$(image_boxes | tail -n 1)
  expect_eq "... in an image widget of the area's size" "$(field req <<<"$box")" "$(sc $area_w),$(sc $area_h)"
  # on the screen: the logo's dark 3D text reaches no edge of the area
  shot_area $image_box "$tmp/area.png"
  trimmed=$(convert "$tmp/area.png" -fuzz 10% -trim -format '%w,%h,%X,%Y' info: 2>/dev/null | tr -d '+')
  IFS=, read -r tw th tx ty <<<"$trimmed"
  expect_true "the logo lies inside the area on the screen (drawn part $trimmed of $(sc $area_w),$(sc $area_h))" \
    test "${tw:-0}" -gt 0 -a "${tx:-0}" -gt 0 -a "${ty:-0}" -gt 0 -a \
    "$((${tx:-0} + ${tw:-0}))" -lt "$(sc $area_w)" -a "$((${ty:-0} + ${th:-0}))" -lt "$(sc 150)"
  save_and_wait
  expect_eq "Save keeps the logo as it was made" "$(identify -format '%w,%h' "$(save_target)" 2>/dev/null)" "$logo"
  expect_true "... the logo shown, its recipe inside" saved_logo "$(save_target)" "$(readlink -f "$stage/tazra.png")"
  tazra_kill
  finish
  exit
fi

tazra_start || { finish; exit 1; }
probe_at_rest
read -r wx wy ww wh <<<"$(window_rect)"
echo "     ($where: the window is ${ww}x${wh} at $wx,$wy; the toolkit draws at $((xft_dpi / 1024)) dpi)"
texts_whole
status_whole "at start"
shot "$wid" "${TAZRA_SHOT_NAME:-$dpi}-main"

if [ "$mode" = screen ]; then
  # ---- the window on a screen smaller than the scaled window ----------------
  sw=${screen%%x*}
  sh=${screen#*x}
  sh=${sh%%x*}
  expect_true "$where: the window (${ww}x${wh} at $wx,$wy) lies on the screen" \
    test "$wx" -ge 0 -a "$wy" -ge 0 -a "$((wx + ww))" -le "$sw" -a "$((wy + wh))" -le "$sh"
  for b in Help Create Save Exit; do
    b=$(in_language "$b")
    button=$(widgets type=GtkButton "label=$b")
    IFS=, read -r bx by <<<"$(field top <<<"$button")"
    IFS=, read -r bw bh <<<"$(field req <<<"$button")"
    expect_true "$where: \"$b\" lies on the screen" \
      test "$((wx + bx))" -ge 0 -a "$((wy + by))" -ge 0 -a "$((wx + bx + bw))" -le "$sw" -a "$((wy + by + bh))" -le "$sh"
  done
  create_and_wait
  expect_eq "$where: a click on Create makes a logo" "$(grep -c '^Image size: ' "$out")" 1
  expect_whole_in_area "$where: the logo is shown" "$(image_pixels)" "$(identify -format '%w,%h' "$stage/tazra.png" 2>/dev/null)"
fi

# ---- the help dialog: whole, on the screen, its text read-only ---------------
click_help
help_title=$(in_language Message)
dlg=$(timeout 10 xdotool search --sync --onlyvisible --name "^$help_title\$" 2>/dev/null | head -n 1)
expect_true "$where: the help dialog appears" test -n "$dlg"
probe_at_rest
expect_eq "$where: every text of the help dialog has room" "$(cut_texts "$help_title")" ""
help_label=$(widgets type=GtkLabel mapped=1 | grep -F "$(in_language 'Current Tazra version: v. ')")
expect_eq "$where: the help text is for reading: nothing to select, no text caret" \
  "$(field selectable <<<"$help_label")" 0
if [ -n "$dlg" ]; then
  read -r dx dy dw dh <<<"$(xwininfo -id "$dlg" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')"
  sw=${screen%%x*}
  sh=${screen#*x}
  sh=${sh%%x*}
  expect_true "$where: the help dialog (${dw}x${dh} at $dx,$dy) lies on the screen" \
    test "$dx" -ge 0 -a "$dy" -ge 0 -a "$((dx + dw))" -le "$sw" -a "$((dy + dh))" -le "$sh"
  shot "$dlg" "${TAZRA_SHOT_NAME:-$dpi}-help"
  "$x_close" "$dlg"
fi
tazra_kill

# ---- a long status line --------------------------------------------------------
# A Save into a ~/tazra that is a file fails with the whole path of the
# test's home in the status line (after a Create: Save needs a logo).
run_home=$tmp/run$((run_no + 1))/home
mkdir -p "$run_home"
: >"$run_home/tazra"
tazra_start || { finish; exit 1; }
probe_at_rest
create_and_wait
save_and_wait
said=$(grep '^Save failed: ' "$out" | tail -n 1)
expect_true "$where: Save fails with a long reason (${#said} characters)" test "${#said}" -gt 80
# the console says it in English, the status line in the window's language
expect_eq "$where: the status line holds the whole reason" "$(status_text)" "$(in_language 'Save failed: ')${said#Save failed: }"
status_whole "after a failed Save"
shot "$wid" "${TAZRA_SHOT_NAME:-$dpi}-status"
texts_whole
tazra_kill
finish
