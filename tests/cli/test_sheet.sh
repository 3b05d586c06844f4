#!/bin/bash
# test_sheet.sh TAZRA_RENDER - contact sheets: one labelled cell for every
# effect, compose method or light arrow, laid out as montage's tiles
# (columns and rows as the report says, each tile the cell, its gaps and
# its label strip), each cell that variant's logo on the background, each
# label there and different; a variant that ImageMagick refuses gets a cell
# that says so and the exit status 3; bad options exit 2.
set -u
source "$(dirname "$0")/cli_lib.sh"

W=160 H=100 GAP=8
failed_color='#F6D0D0'
# tile_height SHEET ROWS: the height of one row of tiles
tile_height() { echo $(($(identify -format %h "$1") / $2)); }
# cell SHEET INDEX COLUMNS ROWS OUT: the logo area of cell INDEX (from 0)
cell() {
  local th
  th=$(tile_height "$1" "$4")
  convert "$1" -crop "${W}x${H}+$(($2 % $3 * (W + 2 * GAP) + GAP))+$(($2 / $3 * th + GAP))" +repage "$5"
}
# label SHEET INDEX COLUMNS ROWS OUT: the label strip under cell INDEX
label() {
  local th
  th=$(tile_height "$1" "$4")
  convert "$1" -crop "${W}x$((th - H - 2 * GAP))+$(($2 % $3 * (W + 2 * GAP) + GAP))+$(($2 / $3 * th + GAP + H))" +repage "$5"
}
darkest() { convert "$1" -colorspace gray -format '%[fx:minima]' info:; }
# pixels_of IMAGE COLOR: how many pixels have exactly that color
pixels_of() { convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:; }
signature() { identify -format '%#' "$1"; }

# the lists' lengths as the program lists them, and where Shepard stands
n_effects=$("$R" --list-effects | wc -l) n_compose=$("$R" --list-compose | wc -l)
choices_def=$(dirname "$0")/../../pipeline/choices.def
. "$(dirname "$0")/../lib/choices.sh"
n_lights=$(choices APP_LIGHT | wc -l)
shepard=$(($("$R" --list-effects | grep -nx Shepard | cut -d: -f1) - 1))

# ---- every kind: layout, cells and labels -------------------------------------
# kind, background, cells, the variant checked against a single logo
# (its index and the options that make it alone), the other options
# (the effects with 3D and shadow, which their variants share)
cases=(
  "effects|white|$n_effects|1|--extra|Reflection|--3d --shadow --light up"
  "compose|checker|$n_compose|1|--compose|xor|--no-shadow --no-3d"
  "light|#202048|$n_lights|2|--light|→|--no-shadow --no-3d"
)
for c in "${cases[@]}"; do
  IFS='|' read -r kind bg count index opt value others <<<"$c"
  # shellcheck disable=SC2086
  "$R" --sheet "$kind" --sheet-background "$bg" --size ${W}x$H $others --color '#3272C0' Go \
    -o "sheet-$kind.png" >"report-$kind.txt" 2>"errors-$kind.txt"
  expect_eq "$kind: exit 0" $? 0
  layout=$(sed -n "s/^Sheet of \([0-9]*\) $kind in \([0-9]*\) columns and \([0-9]*\) rows, cells of ${W}x$H with a gap of $GAP: \([0-9]*\) made$/\1 \2 \3 \4/p" "report-$kind.txt")
  read -r n cols rows made <<<"$layout"
  expect_eq "$kind: the report names $count cells, all made" "${n:-} ${made:-}" "$count $count"
  [ -n "${cols:-}" ] || { bad "$kind: no layout in the report"; continue; }
  expect_true "$kind: $cols x $rows tiles hold the $count cells with at most one row's part empty" \
    test $((cols * rows)) -ge "$count" -a $((cols * (rows - 1))) -lt "$count"
  expect_eq "$kind: the sheet is as wide as $cols tiles" "$(identify -format %w "sheet-$kind.png")" $((cols * (W + 2 * GAP)))
  th=$(tile_height "sheet-$kind.png" "$rows")
  expect_eq "$kind: the sheet is $rows rows of equal tiles" "$(identify -format %h "sheet-$kind.png")" $((rows * th))
  expect_true "$kind: each tile has a label strip under its cell" test $((th - H - 2 * GAP)) -ge 10
  # (ImageMagick 6 says true, 7 True)
  expect_eq "$kind: the sheet is opaque" "$(identify -format '%[opaque]' "sheet-$kind.png" | tr A-Z a-z)" true
  cells="" labels="" dark_labels=0
  for ((i = 0; i < count; i++)); do
    cell "sheet-$kind.png" "$i" "$cols" "$rows" c.png
    label "sheet-$kind.png" "$i" "$cols" "$rows" l.png
    cells+="$(signature c.png) "
    labels+="$(signature l.png)"$'\n'
    # a label is text of its own color on the strip: black on white, white on a dark color
    if [ "$bg" = '#202048' ]; then
      awk -v m="$(convert l.png -colorspace gray -format '%[fx:maxima]' info:)" 'BEGIN { exit !(m > 0.8) }' && dark_labels=$((dark_labels + 1))
    else
      awk -v m="$(darkest l.png)" 'BEGIN { exit !(m < 0.3) }' && dark_labels=$((dark_labels + 1))
    fi
    [ "$i" = "$index" ] && cp c.png variant.png
  done
  expect_eq "$kind: every label strip holds text" "$dark_labels" "$count"
  expect_eq "$kind: $count different labels" "$(printf '%s' "$labels" | sort -u | wc -l)" "$count"
  # atop and src-atop are one operator to ImageMagick: the same picture
  distinct=$count
  [ "$kind" = compose ] && distinct=$((count - 1))
  expect_eq "$kind: $distinct different cells (each its own choice)" "$(printf '%s\n' $cells | sort -u | wc -l)" "$distinct"
  # the cell is the logo of that choice with every other option as given, on the background
  # (the sheet switches on the effect that its choices belong to)
  # shellcheck disable=SC2086
  "$R" --size ${W}x$H $others --color '#3272C0' "$opt" "$value" \
    $([ "$kind" = compose ] && echo --3d) $([ "$kind" = light ] && echo --shadow) Go -o alone.png >/dev/null 2>&1
  if [ "$bg" = checker ]; then
    # the checkerboard shows where the logo is transparent
    expect_true "compose: white and grey squares show through" \
      test "$(pixels_of variant.png '#FFFFFF')" -gt 1000 -a "$(pixels_of variant.png '#CCCCCC')" -gt 1000
  else
    # written as the sheet is (8-bit RGB named outright: each channel rounded
    # to the nearest level, where PNG24: can land one level lower)
    convert -size ${W}x$H "xc:$bg" \( alone.png +repage -resize "${W}x$H>" \) -gravity center -composite \
      -define png:bit-depth=8 -define png:color-type=2 PNG:expected.png
    expect_true "$kind: the cell of $value is that logo alone on $bg" same_image variant.png expected.png
  fi
done

# ---- the same sheet whatever --jobs is ----------------------------------------------
# (effects: the variants share the logo before the effect, in one work
# directory with --jobs 1, in a worker's each with --jobs 8)
"$R" --sheet effects --sheet-background white --size ${W}x$H --jobs 1 Go -o jobs1.png >jobs1.txt 2>&1
s1=$?
"$R" --sheet effects --sheet-background white --size ${W}x$H --jobs 8 Go -o jobs8.png >jobs8.txt 2>&1
expect_eq "--jobs 1 and --jobs 8: exit 0" "$s1 $?" "0 0"
expect_true "--jobs 1 and --jobs 8 lay out the same pixels" same_image jobs1.png jobs8.png
expect_eq "--jobs 1 and --jobs 8: the same report" "$(grep -v '^Wrote /' jobs8.txt | sed s/jobs8/jobsN/)" \
  "$(grep -v '^Wrote /' jobs1.txt | sed s/jobs1/jobsN/)"

# ---- from a line of the save log; to standard output -----------------------------------
logline='tazra_1.png|Requested size: 160x100 (Image size: 1 x 1)|Text: Logged|Font: DejaVu Sans|Color base: #C03232|3d flag: 0|Color 3d: #000000|Light: ←|Shadow flag: 0|Color shadow: #000000|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left'
"$R" --sheet light --sheet-background white --from-log "$logline" -o - >stdout.png 2>log-report.txt
expect_eq "--from-log LINE -o -: exit 0" $? 0
expect_eq "the sheet on standard output is a PNG" "$(identify -format %m stdout.png 2>/dev/null)" PNG
expect_true "the line's size makes the cells" grep -q 'cells of 160x100 with' log-report.txt
expect_true "the line's text is rendered" grep -q 'Logged\|Font color:     #C03232' log-report.txt

# ---- a variant that ImageMagick refuses -----------------------------------------------------
refusing_convert refusing -distort Shepards
PATH=$work/refusing:$PATH "$R" --sheet effects --sheet-background white --size ${W}x$H Go -o failed.png \
  >failed-report.txt 2>failed-errors.txt
expect_eq "one variant refused: exit 3" $? 3
expect_true "the sheet is written all the same" test -s failed.png
expect_true "standard error names the variant and why" \
  grep -q "^tazra-render: effects 'Shepard': the extra effect \"Shepard\" failed" failed-errors.txt
expect_true "the report names it as not made" grep -q ": $((n_effects - 1)) made; not made: Shepard\$" failed-report.txt
read -r fcols frows <<<"$(sed -n 's/.* in \([0-9]*\) columns and \([0-9]*\) rows,.*/\1 \2/p' failed-report.txt)"
marked=""
for ((i = 0; i < n_effects; i++)); do
  cell failed.png "$i" "$fcols" "$frows" c.png
  [ "$(pixels_of c.png "$failed_color")" -gt $((W * H / 2)) ] && marked+="$i "
  [ "$i" = "$shepard" ] && cp c.png refused.png
done
expect_eq "the one cell in the failure color is Shepard's, the $((shepard + 1))th" "$marked" "$shepard "
expect_true "Shepard's cell holds text" awk -v m="$(darkest refused.png)" 'BEGIN { exit !(m < 0.4) }'
label failed.png "$shepard" "$fcols" "$frows" refused-label.png
label sheet-effects.png "$shepard" "$fcols" "$frows" made-label.png
expect_true "its label differs from the label of the variant made" \
  test "$(signature refused-label.png)" != "$(signature made-label.png)"

# ---- labels within their cells, at the smallest size --------------------------------------
# each tile's label strip, across the whole tile, has its ink within the
# cell's columns: a label wider than its cell shows in the gaps (and runs
# into the next label); a sheet with a failed variant too, whose label
# says "(not made)"
small=48
fit_cases=(
  "effects|$n_effects|5|"
  "compose|$n_compose|4|"
  "effects|$n_effects|5|refusing"
)
for c in "${fit_cases[@]}"; do
  IFS='|' read -r kind count cols path_dir <<<"$c"
  what="$kind ${small}x$small${path_dir:+ (Shepard refused)}"
  PATH=${path_dir:+$work/$path_dir:}$PATH "$R" --sheet "$kind" --sheet-background white --size ${small}x$small \
    'Hello World' -o fit.png >fit.txt 2>&1
  expect_eq "$what: exit" $? "$([ -n "$path_dir" ] && echo 3 || echo 0)"
  rows=$(((count + cols - 1) / cols))
  expect_true "$what: laid out in $cols columns" grep -q "in $cols columns and $rows rows, cells of ${small}x$small" fit.txt
  th=$(tile_height fit.png "$rows") tw=$((small + 2 * GAP))
  outside="" blank="" strips=""
  for ((i = 0; i < count; i++)); do
    x=$((i % cols * tw)) y=$((i / cols * th + GAP + small))
    convert fit.png -crop "${tw}x$((th - small - GAP))+$x+$y" +repage strip.png
    IFS='x+' read -r bw _ bx _ <<<"$(identify -format '%@' strip.png)"
    awk -v m="$(darkest strip.png)" 'BEGIN { exit !(m < 0.5) }' || blank+="$i "
    [ "$bx" -ge "$GAP" ] && [ $((bx + bw)) -le $((GAP + small)) ] || outside+="$i($bw+$bx) "
    strips+="$(signature strip.png)"$'\n'
  done
  expect_eq "$what: every label holds text" "$blank" ""
  expect_eq "$what: no label reaches out of its cell (tile: width+x of the ink)" "$outside" ""
  expect_eq "$what: $count different labels" "$(printf '%s' "$strips" | sort -u | wc -l)" "$count"
done

# ---- a stop while the variants render ---------------------------------------------------
# a convert that hangs in Shepard's effect until it is stopped: the stop
# must reach the worker that runs it (the sheet would wait for it forever)
mkdir -p hanging
cat >hanging/convert <<END
#!/bin/bash
prev=
for a in "\$@"; do
  if [ "\$prev" = -distort ] && [ "\$a" = Shepards ]; then
    touch '$work/hanging/held'
    while :; do sleep 0.1; done
  fi
  prev=\$a
done
exec /usr/bin/convert "\$@"
END
chmod +x hanging/convert
PATH=$work/hanging:$PATH "$R" --sheet effects --size ${W}x$H Go -o stopped.png >/dev/null 2>&1 &
pid=$!
expect_true "Shepard's variant hangs in its convert" wait_for 30 test -e hanging/held
kill -TERM "$pid"
ended() { ! kill -0 "$pid" 2>/dev/null; }
expect_true "SIGTERM ends the sheet while a variant hangs" wait_for 20 ended
if ! ended; then # end what the failed stop left, so the test itself ends
  kill -KILL "$pid" $(commands_left) 2>/dev/null
fi
wait "$pid"
expect_eq "the exit status says SIGTERM" $? 143
expect_true "no sheet is written" test ! -e stopped.png
expect_true "no command is left running" wait_for 5 no_commands_left
expect_true "no work directory is left" no_work_left

# ---- no variant made, and bad options ----------------------------------------------------------
"$R" --sheet compose "   " -o none.png >/dev/null 2>none.txt
expect_eq "a text no variant can draw: exit 1" $? 1
expect_true "no sheet is written" test ! -e none.png
expect_true "the message says that none was made and why" grep -q 'no compose variant could be made (the first: the text is blanks only' none.txt
bad_cases=(
  "--sheet|shapes|bad --sheet 'shapes': give one of effects, compose, light"
  "--sheet-background|#12345|bad --sheet-background '#12345': give checker, #RRGGBB or a color name"
  "--sheet-background|nosuchcolorname|bad --sheet-background 'nosuchcolorname': ImageMagick knows no such color"
)
for b in "${bad_cases[@]}"; do
  IFS='|' read -r opt value message <<<"$b"
  extra=()
  [ "$opt" = --sheet-background ] && extra=(--sheet light)
  "$R" "${extra[@]}" "$opt" "$value" Go -o bad.png >/dev/null 2>bad.txt
  expect_eq "$opt $value: exit 2" $? 2
  expect_true "$opt $value: the message names it" grep -qF "tazra-render: $message" bad.txt
done
expect_true "nothing was written for a bad option" test ! -e bad.png
"$R" --sheet light --icons 16 Go >/dev/null 2>&1
expect_eq "--sheet with --icons: exit 2" $? 2
"$R" --sheet light --from-log - </dev/null >/dev/null 2>&1
expect_eq "--sheet with --from-log -: exit 2" $? 2
# a directory named with a trailing "/": made when missing, named once
"$R" --sheet light --size ${W}x$H Go -o new-sheets// >slash.txt 2>&1
expect_eq "-o new-sheets//: exit 0, the sheet in it" "$?/$(ls new-sheets)" "0/tazra-sheet-light.png"
expect_eq "-o new-sheets//: the report names it with one /" "$(grep '^Wrote' slash.txt)" \
  "Wrote new-sheets/tazra-sheet-light.png"

"$R" --sheet-background white Go -o x.png >/dev/null 2>&1
expect_eq "--sheet-background without --sheet: exit 2" $? 2

expect_true "no work directory is left" no_work_left
finish
