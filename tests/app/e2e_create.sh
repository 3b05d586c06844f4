#!/bin/bash
# "Create" in the real program, end to end: the logo of the default settings
# with its console report, status label, sounds and the screen; the stage
# files and the result link of the four combinations of 3D and Shadow; the
# extra effect; an empty text; a chain that makes no new logo or only part
# of one; two quick clicks. The image area holds one image widget whenever
# the program is at rest.
# usage: e2e_create.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE   (under tests/lib/with-xvfb)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
e2e_init "$1" "$2" "$3" "$4" create

sound_spy
tazra_start PATH="$spy_path" || { finish; exit 1; }
probe_at_rest

stage_names="tst.png 3d-tst.png shadow-tst.png shadow-3d-tst.png 3dex-tst.png"
# written_since MARK: the stage files written after MARK, in the order above.
written_since() {
  local f list=""
  for f in $stage_names; do
    [ "$stage/$f" -nt "$1" ] && list="$list $f"
  done
  echo "${list# }"
}
link_target() { readlink "$stage/tazra.png"; }
size_of() { identify -format '%w x %h' "$1" 2>/dev/null; }
# A color button's color (#RRRRGGGGBBBB from the probe) as #RRGGBB.
color_of() {
  at $colors_x "$1" type=GtkColorButton | field color |
    awk '{ printf "#%s%s%s\n", substr($0, 2, 2), substr($0, 6, 2), substr($0, 10, 2) }'
}
# The last console report: from the last line of dashes that opens one to
# the end.
last_report() { awk -v d="$dashes" '{ line[NR] = $0 } $0 == d && prev == "" { start = NR } { prev = $0 } END { for (i = start - 1; i <= NR; i++) print line[i] }' "$out"; }
# One image widget in the image area; its picture is the logo behind the link.
expect_one_image() {
  expect_eq "$1: the image area holds one image widget" "$(image_boxes | grep -c .)" 1
  expect_whole_in_area "$1: it shows the logo behind the result link" "$(image_pixels)" \
    "$(identify -format '%w,%h' "$stage/tazra.png" 2>/dev/null)"
}
# set_check LABEL WANTED: clicks the check button LABEL until the probe
# sees it in the WANTED state.
set_check() {
  local label=$1 want=$2
  probe_dump
  if [ "$(main_widgets type=GtkCheckButton "label=$label" | field active)" != "$want" ]; then
    click_labelled "$label"
    check_is() { probe_dump && [ "$(main_widgets type=GtkCheckButton "label=$label" | field active)" = "$want" ]; }
    wait_for 5 check_is || bad "the check button \"$label\" turns $want"
  fi
}

# ---- Create with the default settings -------------------------------------
shot_area $image_box "$tmp/before.png"
touch "$tmp/mark"
create_and_wait
target=$(link_target)
size=$(size_of "$stage/tazra.png")
expect_eq "default Create: the result link names the shadow of the 3D image" "$target" "$stage/shadow-3d-tst.png"
expect_eq "default Create: it wrote the base, 3D and shadow-of-3D stages" "$(written_since "$tmp/mark")" \
  "tst.png 3d-tst.png shadow-3d-tst.png"
expect_match "default Create: the logo is a PNG of some size" "$(file -L "$stage/tazra.png")" \
  'PNG image data, [0-9]+ x [0-9]+'
start_family=$(selected_family)
report=$(last_report)
expect_eq "default Create: the console report, closed by the image size and 50 hyphens" \
  "$(sed 's/^IM font name:   .*/IM font name:   */' <<<"$report")" \
  "
$dashes
GTK font name:  $start_family
IM font name:   *
Font color:     $(color_of 50)
3Dcolor:        $(color_of 75)
Shadow color:   $(color_of 101)
Image size:     $size
$dashes"
im_font=$(sed -n 's/^IM font name:   //p' <<<"$report")
expect_eq "default Create: the console names the ImageMagick font of the face the preview draws" \
  "$(convert -list font | awk -v f="$im_font" '$1 == "Font:" { on = $2 == f } on && $1 == "glyphs:" { print $2; exit }')" \
  "$(fc-match -f '%{file}' "$(printf '%s' "$start_family" | sed 's/[-:,\\]/\\&/g'):style=Regular")"
expect_eq "default Create: the status label shows the size" "$(status_text)" "Image size: $size"
expect_one_image "default Create"
shot_area $image_box "$tmp/after.png"
expect_true "default Create: the image area is not blank on the screen" test "$(colors "$tmp/after.png")" -gt 16
expect_true "default Create: the screen shows a new picture there" \
  test "$(pixels_differ "$tmp/before.png" "$tmp/after.png")" -gt 1000
if [ -n "$real_mpg123" ]; then
  expect_true "default Create: plays \"open\", then \"shuffle\"" \
    wait_for 10 sh -c '[ "$(paste -sd"|" "$1")" = "$2/data/open.mp3|$2/data/shuffle.mp3" ]' sh "$sounds" "$src"
fi
expect_eq "default Create: nothing but the report on the console" \
  "$(grep -v -e '^$' -e "^$dashes\$" -e '^GTK font name:' -e '^IM font name:' -e '^Font color:' -e '^3Dcolor:' \
    -e '^Shadow color:' -e '^Image size:' "$out" "$err")" ""

# ---- the stage files and the link of the four flag combinations ------------
#  3D  Shadow  last stage          stages written
combos="1 0 3d-tst.png         tst.png 3d-tst.png
0 0 tst.png            tst.png
0 1 shadow-tst.png     tst.png shadow-tst.png
1 1 shadow-3d-tst.png  tst.png 3d-tst.png shadow-3d-tst.png"
while read -r on_3d on_shadow last written; do
  case="3D $on_3d, Shadow $on_shadow"
  set_check 3D "$on_3d"
  set_check Shadow "$on_shadow"
  touch "$tmp/mark"
  create_and_wait
  expect_eq "$case: the result link names $last" "$(link_target)" "$stage/$last"
  expect_eq "$case: the stages written" "$(written_since "$tmp/mark")" "$written"
  expect_eq "$case: the status label shows the logo's size" "$(status_text)" "Image size: $(size_of "$stage/tazra.png")"
  expect_one_image "$case"
done <<<"$combos"
# What each effect did to the base image.
expect_true "the 3D stage is another picture than the base" \
  test "$(identify -format '%#' "$stage/3d-tst.png")" != "$(identify -format '%#' "$stage/tst.png")"
read -r bw bh <<<"$(identify -format '%w %h' "$stage/tst.png")"
read -r sw sh <<<"$(identify -format '%w %h' "$stage/shadow-tst.png")"
expect_true "the shadow stage is larger than the base ($bw x $bh, shadow $sw x $sh)" test "$sw" -gt "$bw" -a "$sh" -gt "$bh"

# ---- Extra on: the extra effect works on the 3D and shadow result ----------
set_check Extra 1
for effect in "Shade Left" "Reflection"; do
  if [ "$effect" = Reflection ]; then
    # the mouse wheel over the combo box steps to the next effect
    xdotool mousemove --window "$wid" $(($(sc 372) + 10)) $(($(sc 126) + 10)) click 5
    combo_is() { probe_dump && [ "$(at 372 126 type=GtkComboBox | field text)" = Reflection ]; }
    wait_for 5 combo_is || bad "the extra combo steps to Reflection"
  fi
  touch "$tmp/mark"
  create_and_wait
  expect_eq "Extra $effect: the result link names the extra stage" "$(link_target)" "$stage/3dex-tst.png"
  expect_eq "Extra $effect: every stage was written" "$(written_since "$tmp/mark")" \
    "tst.png 3d-tst.png shadow-3d-tst.png 3dex-tst.png"
  expect_true "Extra $effect: the extra stage is another picture than its source" \
    test "$(identify -format '%#' "$stage/3dex-tst.png")" != "$(identify -format '%#' "$stage/shadow-3d-tst.png")"
  expect_eq "Extra $effect: the status label shows its size" "$(status_text)" "Image size: $(size_of "$stage/3dex-tst.png")"
  expect_one_image "Extra $effect"
done
read -r w h <<<"$(identify -format '%w %h' "$stage/shadow-3d-tst.png")"
read -r rw rh <<<"$(identify -format '%w %h' "$stage/3dex-tst.png")"
expect_true "Reflection adds a mirror image below ($w x $h became $rw x $rh)" test "$rw" -eq "$w" -a "$rh" -gt $((h + 10))
set_check Extra 0

# ---- an empty text renders nothing ----------------------------------------
set_entry ""
shot_area $image_box "$tmp/before.png"
touch "$tmp/mark"
lines_before=$(wc -l <"$out")
target_before=$(link_target)
sounds_before=$(wc -l <"$sounds")
click_create
status_is() { probe_dump && [ "$(status_text)" = "$1" ]; }
expect_true "empty text: the status label asks for a text" wait_for 10 status_is "Type a text first, then Create."
probe_at_rest
expect_eq "empty text: no stage file is written" "$(written_since "$tmp/mark")" ""
expect_eq "empty text: the link is left alone" "$(link_target)" "$target_before"
expect_eq "empty text: nothing on the console" "$(wc -l <"$out")" "$lines_before"
expect_one_image "empty text"
shot_area $image_box "$tmp/after.png"
expect_eq "empty text: the image area shows what it showed" "$(pixels_differ "$tmp/before.png" "$tmp/after.png")" 0
set_entry "Tazra"

# ---- a chain that makes no new logo, or only part of one --------------------
# A directory where a stage file should go: ImageMagick cannot write it.
#  blocked stage   3D  what the status label must say (extended regex)
faults="tst.png        1   ^Create failed: .+
3d-tst.png      1   ^Image size: [0-9]+ x [0-9]+ \(.+\)\$"
while read -r blocked on_3d want; do
  set_check 3D "$on_3d"
  shot_area $image_box "$tmp/before.png"
  target_before=$(link_target)
  rm -f "$stage/$blocked"
  mkdir "$stage/$blocked"
  create_and_wait
  expect_match "$blocked cannot be written: the status label says so" "$(status_text)" "$want"
  expect_one_image "$blocked cannot be written"
  if [ "$blocked" = tst.png ]; then
    expect_eq "no new logo: the link is left alone" "$(link_target)" "$target_before"
    expect_match "no new logo: the console says why" "$(last_report)" "Create failed: .+"
    shot_area $image_box "$tmp/after.png"
    expect_eq "no new logo: the image area shows the last good logo" \
      "$(pixels_differ "$tmp/before.png" "$tmp/after.png")" 0
  else
    expect_eq "no 3D stage: the logo is the base image" "$(link_target)" "$stage/tst.png"
    expect_eq "no 3D stage: the status label's size is the base image's" \
      "$(status_text | sed 's/ (.*//')" "Image size: $(size_of "$stage/tst.png")"
  fi
  rmdir "$stage/$blocked"
done <<<"$faults"
if [ -n "$real_mpg123" ]; then
  # sounds start in the background: once the second of these Creates has
  # played its closing sound, every opening sound since the empty text is in
  shuffled() { [ "$(tail -n +$((sounds_before + 1)) "$sounds" | grep -c shuffle)" -ge 1 ]; }
  wait_for 10 shuffled || bad "the Create with a partial chain plays its closing sound"
  expect_eq "an empty text plays no sound: two Creates since, two opening sounds" \
    "$(tail -n +$((sounds_before + 1)) "$sounds" | grep -c open)" 2
fi

# ---- two quick clicks: two whole runs ---------------------------------------
reports_before=$(console_count "Image size:     ")
click_create
click_create
expect_true "two quick clicks give two reports" wait_console $((reports_before + 2)) "Image size:     "
probe_at_rest
expect_true "two quick clicks: the program goes on" alive
expect_eq "two quick clicks: the status label shows the size" "$(status_text)" "Image size: $(size_of "$stage/tazra.png")"
expect_one_image "two quick clicks"

if [ -n "$real_mpg123" ]; then
  expect_eq "no sound player's output reaches the console" "$(grep -ci -e mpg123 -e 'decoding' "$out" "$err" | awk -F: '{ s += $NF } END { print s }')" 0
fi
tazra_kill
finish
