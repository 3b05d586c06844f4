#!/bin/bash
# The real program under a long run of use: 300 Creates clicked through the
# window, one after the other, with the settings changed before each the way
# a user changes them (combo boxes through the keyboard and their pop-ups,
# sizes typed into the spin buttons, the check buttons clicked), a Save
# after every sixth, and clicks and typing while a Create's commands run.
#
# The plan walks every extra effect, compose method and light arrow, the
# four combinations of "3D" and "Shadow" with "Extra" on and off, and sizes
# from 48 x 48 to 800 x 800. After each Create, at rest, the program must
# still run; its console report must be whole and name the font, the
# colors and the logo's real size; the result link must name a new file of
# the stage that the flags select; the window must show that logo and only
# it; the logo must not be empty, and Reflection must add its mirror image.
# After each Save the saved file must be a PNG equal to the file the link
# named when Save was clicked, with exactly one new log line whose fields
# are the settings that were set. At the end nothing but reports, save lines
# and the exit message is on the console (no toolkit warning), the resident
# memory, the open files and the widgets have not grown with the Creates,
# and "Exit" ends the program with status 0. The memory figures are printed
# and kept in tests/artifacts/soak-memory.tsv.
#
# Events during a Create: the Create is held in its first ImageMagick
# command (tests/lib/convert_gate.sh) while a second click on "Create", a
# click on "Save" or typing into the entry is sent, so they reach the
# program while its commands run, however fast the commands are.
#
# usage: soak.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE   (under tests/lib/with-xvfb)
# TAZRA_SOAK_CREATES=N plans N Creates instead of 300 (for trying it out).
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_controls.sh"
. "$1/tests/lib/convert_gate.sh"
choices_def=$1/pipeline/choices.def
. "$1/tests/lib/choices.sh"
e2e_init "$1" "$2" "$3" "$4" soak
creates=${TAZRA_SOAK_CREATES:-300}

# A long run can fail many times over; the first screenshots tell the story.
bad() {
  printf 'FAIL %s\n' "$*"
  failures=$((failures + 1))
  [ "$shots" -ge 10 ] && return 0
  shots=$((shots + 1))
  mkdir -p "$artifacts"
  local file=$artifacts/$test_name-$shots.png
  import -window root "$file" 2>/dev/null && printf '  screenshot: %s\n' "$file"
}
# same WHAT ACTUAL EXPECTED: a check that speaks only when it fails.
same() {
  [ "$2" = "$3" ] && return 0
  bad "$1"
  printf '  expected: %s\n  actual:   %s\n' "$3" "$2"
  return 1
}
# The scaled places are asked for thousands of times; they never change.
declare -A sc_memo
eval "sc_uncached() $(declare -f sc | tail -n +2)"
sc() {
  [ -n "${sc_memo[$1]:-}" ] || sc_memo[$1]=$(sc_uncached "$1")
  printf '%s' "${sc_memo[$1]}"
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# ---- the program ----------------------------------------------------------
sound_spy
convert_gate "$spy_path"
tazra_start PATH="$gate_path" || { finish; exit 1; }
probe_at_rest
started=$(now_ms)

# Controls by their place in the layout: x y w h.
width_spin="285 50 45 23"
height_spin="383 50 45 23"
compose_combo="326 75 104 22"
light_combo="372 101 55 22"
# (the extra combo box as tests/lib/e2e.sh places it)
entry=$entry_box
# the buttons and check buttons by their labels: their middles in the window
check_3d=$(main_widgets label=3D | widget_middle)
check_shadow=$(main_widgets label=Shadow | widget_middle)
check_extra=$(main_widgets label=Extra | widget_middle)
create_button=$(main_widgets label=Create | widget_middle)
save_button=$(main_widgets label=Save | widget_middle)
exit_button=$(main_widgets label=Exit | widget_middle)
expect_true "the window shows its buttons and check buttons" \
  test -n "$check_3d" -a -n "$check_shadow" -a -n "$check_extra" -a -n "$create_button" -a -n "$save_button" -a -n "$exit_button"

# snapshot: reads what the soak looks at from $dump in one pass, into
# snap[...]: the combo boxes' active items, the spins' values, the checks'
# states, the entry's, preview's and status label's texts, the image
# widgets of the image area and the picture of the top one, the count of
# widgets, and the main loop's depth.
declare -A snap
snapshot() {
  local key value
  snap=()
  while IFS=$'\t' read -r key value; do snap[$key]=$value; done < <(
    awk -F'\t' -v compose="$(sc 326),$(sc 75)" -v light="$(sc 372),$(sc 101)" -v extra="$(sc 372),$(sc 126)" \
      -v width="$(sc 285),$(sc 50)" -v height="$(sc 383),$(sc 50)" -v c3d="$(sc 240),$(sc 75)" \
      -v cshadow="$(sc 240),$(sc 101)" -v cextra="$(sc 240),$(sc 126)" -v entry="$(sc 15),$(sc ${entry_at#* })" \
      -v preview="$(sc 15),$(sc ${preview_at#* })" -v status="$(sc 15),$(sc ${status_at#* })" -v image="$(sc 15),$(sc ${image_at#* })" '
      function val(name,   i, v, out, p) {
        for (i = 2; i <= NF; i++)
          if (substr($i, 1, length(name) + 1) == name "=") {
            v = substr($i, length(name) + 2); out = ""
            while ((p = index(v, "\\\\")) > 0) { out = out substr(v, 1, p - 1) "\\"; v = substr(v, p + 2) }
            return out v
          }
        return ""
      }
      $1 == "kind=info" { print "depth\t" val("depth") }
      $1 != "kind=widget" { next }
      {
        widgets++; t = val("type"); pos = val("pos")
        if (t == "GtkComboBox") {
          if (pos == compose) print "compose\t" val("active")
          if (pos == light) print "light\t" val("active")
          if (pos == extra) print "extra\t" val("active")
        } else if (t == "GtkSpinButton") {
          if (pos == width) print "width\t" val("value")
          if (pos == height) print "height\t" val("value")
        } else if (t == "GtkCheckButton") {
          if (pos == c3d) print "3d\t" val("active")
          if (pos == cshadow) print "shadow\t" val("active")
          if (pos == cextra) print "extra_on\t" val("active")
        } else if (t == "GtkEntry" && pos == entry) {
          print "entry\t" val("text")
        } else if (t == "GtkLabel" && pos == preview) {
          print "preview\t" val("text")
        } else if (t == "GtkLabel" && pos == status) {
          print "status\t" val("text")
        } else if (t == "GtkEventBox" && pos == image) {
          boxes++; top = val("id")
        } else if (t == "GtkImage") {
          pixels[val("parent")] = val("pixels")
        }
      }
      END { print "widgets\t" widgets; print "boxes\t" boxes + 0; print "pixels\t" pixels[top] }' "$dump")
}
# The state of the settings as one line: extra, compose, light, width,
# height, 3D, Shadow, Extra, entry.
settings_line() {
  echo "${snap[extra]:-} ${snap[compose]:-} ${snap[light]:-} ${snap[width]:-} ${snap[height]:-} ${snap[3d]:-} ${snap[shadow]:-} ${snap[extra_on]:-} ${snap[entry]:-}"
}
# A color button's color (#RRRRGGGGBBBB from the probe) as #RRGGBB.
color_of() {
  at $colors_x "$1" type=GtkColorButton | field color |
    awk '{ printf "#%s%s%s\n", substr($0, 2, 2), substr($0, 6, 2), substr($0, 10, 2) }'
}
combo_items() { at "${1%% *}" "$(cut -d' ' -f2 <<<"$1")" type=GtkComboBox | field items; }

# What the window offers, as the probe reads it: the plan walks these.
IFS='|' read -r -a extras <<<"$(combo_items "$extra_combo")"
IFS='|' read -r -a composes <<<"$(combo_items "$compose_combo")"
IFS='|' read -r -a lights <<<"$(combo_items "$light_combo")"
n_extras=$(choices APP_EFFECT | wc -l) n_composes=$(choices APP_COMPOSE | wc -l) n_lights=$(choices APP_LIGHT | wc -l)
expect_eq "the window offers $n_extras extra effects, $n_composes compose methods and $n_lights light arrows" \
  "${#extras[@]} ${#composes[@]} ${#lights[@]}" "$n_extras $n_composes $n_lights"
font_row=$(selected_family)
font_color=$(color_of 50)
color_3d=$(color_of 75)
shadow_color=$(color_of 101)
snapshot
cur_extra=${snap[extra]}
cur_compose=${snap[compose]}
cur_light=${snap[light]}
cur_text=${snap[entry]}

# ---- the plan ---------------------------------------------------------------
# Create c (from 1) changes one combo box in turn (extra, compose, light),
# each by a stride prime to its length, so that every item comes up again
# and again and the keys differ from one Create to the next; the combo box
# is worked through the keyboard and its pop-up by turns. "3D" and "Shadow"
# walk their four combinations every eight Creates; "Extra" is off for
# Creates 121 to 150 and 271 to 300. Sizes come from the table below, small
# ones most often, the extremes several times each; the spins are left with
# Tab and Return by turns.
sizes=(48x48 400x250 120x80 800x800 200x100 64x48 320x200 160x160 48x800 250x120
  96x64 500x300 300x90 800x48 140x60 72x72 450x150 220x220 600x400 100x50
  56x120 360x240 180x90 700x200 260x130)
# The texts that typing during a Create puts into the entry: short enough
# for the narrowest size (48 pixels), as a longer one would be refused as
# too long for it.
texts=("Logo" "Tom's" "Soak 42" "A&B <i>" "Tazra")
# What is done during Create c, by c % 12: 3, a second click on "Create";
# 6, typing into the entry (a Save follows, as after every sixth Create, and
# logs the text the Create drew); 9, a click on "Save".
during_of() {
  case $(($1 % 12)) in
  3) echo create ;;
  6) echo type ;;
  9) echo save ;;
  *) echo - ;;
  esac
}

# ---- reading the console -----------------------------------------------------
# The report of a Create opens with "GTK font name:" and closes with
# "Image size:" (or "Create failed:") and the line of 50 hyphens.
opened() { grep -c '^GTK font name:  ' "$out"; }
closed() { grep -c -E '^(Image size:     |Create failed: )' "$out"; }
saves_said() { grep -c '^Saving file ' "$out"; }
# wait_count SECONDS FUNCTION N: polls every 5 ms until FUNCTION prints N or more.
wait_count() {
  local limit=$(($1 * 200)) n=0
  until [ "$($2)" -ge "$3" ]; do
    n=$((n + 1))
    [ "$n" -ge "$limit" ] && return 1
    sleep 0.005
  done
}
# rest_now: waits until the probe answers from the main loop itself, with no
# handler running.
rest_now() {
  local n=0
  until probe_now 60 && [ "$(info_field depth)" = 1 ]; do
    n=$((n + 1))
    if [ "$n" -ge 3000 ]; then
      bad "the program comes to rest"
      return 1
    fi
  done
}
# Lines of standard output that are none of the program's own forms, and
# none of ImageMagick's messages, which the effect commands leave on the
# console (those are counted apart: they tell of an effect's trouble, which
# the checks of the picture judge).
imagemagick_re='^(convert|composite)(-im6\.q16)?: '
stray_lines() {
  grep -v -E -e '^$' -e "^$dashes\$" -e '^GTK font name:  ' -e '^IM font name:   ' -e '^Font color:     #[0-9A-F]{6}$' \
    -e '^3Dcolor:        #[0-9A-F]{6}$' -e '^Shadow color:   #[0-9A-F]{6}$' -e '^Image size:     [0-9]+ x [0-9]+$' \
    -e '^Saving file /.* to /.*$' -e '^Normal exit\. What a surprise! :\)$' -e "$imagemagick_re"
}

# ---- the run ------------------------------------------------------------------
saved_dir=$tmp/saved
mkdir -p "$saved_dir"
memory=$tmp/memory.tsv
printf 'create\tVmRSS_kB\tRssAnon_kB\tfds\twidgets\theap_kB\n' >"$memory"
log_file=$home/tazra/log/tazra.log
saves=0
max_depth=0
slowest_popup=0
create_ms=()
type_no=0
failures_at_start=$failures

# check_save C LINE: the checks of the Save whose console line is LINE, made
# at rest right after it (Create C the last one): the copy of the file the
# link names, the PNG, one more log line holding the settings.
# The file name of the last logo saved, as its console line names it.
last_saved_name() { grep '^Saving file ' "$out" | tail -n 1 | sed 's#.*/##'; }

check_save() {
  local c=$1 line=$2 src dst expected_log
  src=${line#Saving file }
  src=${src% to *}
  dst=${line##* to }
  saves=$((saves + 1))
  same "Create $c, save $saves: the source is the logo the link names" "$src" "$(readlink -f "$stage/tazra.png")"
  # a second logo saved in the same second is named ...-2.png, -3 ...
  [[ "$dst" =~ ^$home/tazra/tazra_[0-9]{6}-[0-9]{6}(-[0-9]+)?\.png$ ]] ||
    bad "Create $c, save $saves: the name $dst is ~/tazra/tazra_YYMMDD-HHMMSS.png"
  saved_logo "$dst" "$src" || bad "Create $c, save $saves: $dst is the logo of $src"
  [[ "$(file -b "$dst" 2>/dev/null)" =~ ^PNG\ image\ data,\ $logo_size, ]] ||
    bad "Create $c, save $saves: $dst is a PNG of $logo_size ($(file -b "$dst" 2>&1))"
  identify -regard-warnings "$dst" >/dev/null 2>&1 || bad "Create $c, save $saves: ImageMagick reads $dst without a warning"
  # an earlier logo saved under that name must not have been replaced
  if [ -e "$saved_dir/$(basename "$dst")" ] && ! cmp -s "$dst" "$saved_dir/$(basename "$dst")"; then
    bad "Create $c, save $saves: $dst held another logo, saved earlier, and now holds this one"
  fi
  cp "$dst" "$saved_dir/$(basename "$dst")"
  expected_log="${dst//\/root\/tazra\//}|Requested size: ${want_w}x${want_h} (Image size: $logo_size)|Text: $rendered_text|Font: $font_row|Color base: $font_color|3d flag: $want_3d|Color 3d: $color_3d|Light: ${lights[$cur_light]}|Shadow flag: $want_shadow|Color shadow: $shadow_color|Shadow effect: ${composes[$cur_compose]}|Extra flag: $want_extra|Extra effect: ${extras[$cur_extra]}"
  same "Create $c, save $saves: one line more in the log" "$(wc -l <"$log_file")" "$saves"
  same "Create $c, save $saves: the log line holds the settings" "$(tail -n 1 "$log_file")" "$expected_log"
}

echo "     soak: $creates Creates planned"
for ((c = 1; c <= creates; c++)); do
  fails_before=$failures
  # -- the settings of this Create
  case $((c % 3)) in
  1) cur_extra=$(((cur_extra + 7) % n_extras)); combo=$extra_combo; item=$cur_extra ;;
  2) cur_compose=$(((cur_compose + 4) % n_composes)); combo=$compose_combo; item=$cur_compose ;;
  0) cur_light=$(((cur_light + 3) % n_lights)); combo=$light_combo; item=$cur_light ;;
  esac
  how=keys
  [ $(((c / 3) % 2)) = 1 ] && how=popup
  combo_pick $combo "$item" "$how" && [ "$popup_ms" -gt "$slowest_popup" ] && slowest_popup=$popup_ms
  size=${sizes[$(((c - 1) % ${#sizes[@]}))]}
  want_w=${size%x*}
  want_h=${size#*x}
  ends=(Tab Return)
  [ $((c % 2)) = 0 ] && ends=(Return Tab)
  [ "$want_w" != "${snap[width]}" ] && spin_type $width_spin "$want_w" "${ends[0]}"
  [ "$want_h" != "${snap[height]}" ] && spin_type $height_spin "$want_h" "${ends[1]}"
  flags=$((((c - 1) / 2) % 4))
  want_3d=$((flags & 1 ? 0 : 1))
  want_shadow=$((flags & 2 ? 0 : 1))
  want_extra=1
  [ $((((c - 1) / 30) % 5)) = 4 ] && want_extra=0
  [ "$want_3d" != "${snap[3d]}" ] && click_at $check_3d
  [ "$want_shadow" != "${snap[shadow]}" ] && click_at $check_shadow
  [ "$want_extra" != "${snap[extra_on]}" ] && click_at $check_extra
  wanted="$cur_extra $cur_compose $cur_light $want_w $want_h $want_3d $want_shadow $want_extra $cur_text"
  n=0
  until probe_now && snapshot && [ "$(settings_line)" = "$wanted" ] || [ "$n" -ge 200 ]; do n=$((n + 1)); done
  if ! same "Create $c: the controls hold the settings (extra, compose, light, width, height, 3D, Shadow, Extra, text)" \
    "$(settings_line)" "$wanted"; then
    # one control that missed its input is one failure: the checks of this
    # Create and the plan go on from what the window holds
    cur_extra=${snap[extra]} cur_compose=${snap[compose]} cur_light=${snap[light]}
    want_w=${snap[width]} want_h=${snap[height]}
    want_3d=${snap[3d]} want_shadow=${snap[shadow]} want_extra=${snap[extra_on]}
  fi
  # what the window held at this Create, for the summary of what was run
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$(settings_line | cut -d' ' -f1-3,6-8)" "${extras[${snap[extra]:-0}]}" \
    "${composes[${snap[compose]:-0}]}" "${lights[${snap[light]:-0}]}" "${snap[width]}x${snap[height]}" "$(during_of "$c")" >>"$tmp/run.tsv"
  case "$want_3d$want_shadow" in
  11) effects_stage=shadow-3d-tst.png ;;
  10) effects_stage=3d-tst.png ;;
  01) effects_stage=shadow-tst.png ;;
  00) effects_stage=tst.png ;;
  esac
  last_stage=$effects_stage
  [ "$want_extra" = 1 ] && last_stage=3dex-tst.png

  # -- Create, and what is done while it runs
  during=$(during_of "$c")
  lines_before=$(wc -l <"$out")
  opened_before=$(opened)
  closed_before=$(closed)
  saves_before=$(saves_said)
  reports=1
  touch "$tmp/mark"
  rendered_text=$cur_text
  t0=$(now_ms)
  if [ "$during" = - ]; then
    click_at $create_button
  else
    # the Create is held in its first command while the events are sent
    gate_close
    click_at $create_button
    held_probe=""
    if gate_wait_held 30 && wait_count 5 opened $((opened_before + 1)); then
      case $during in
      create) click_at $create_button; reports=2 ;;
      save) click_at $save_button ;;
      type)
        type_no=$((type_no + 1))
        cur_text=${texts[$((type_no % ${#texts[@]}))]}
        entry_type $entry "$cur_text"
        ;;
      esac
      same "Create $c: the report was still open when the $during was sent" "$(closed)" "$closed_before"
      # a probe request sent now is answered by the first event pumping
      # after the commands: a handler's (main loop depth 2 or more), so the
      # events sent with it are handled inside the running Create
      probe_no=$((probe_no + 1))
      held_probe=$probe_no
      printf '%s\n' "$held_probe" >"$probe/ask"
    else
      bad "Create $c: the Create's first command starts and its report opens"
    fi
    gate_open || bad "Create $c: the held convert takes its release"
    if [ -n "$held_probe" ]; then
      n=0
      until [ -f "$probe/answer-$held_probe" ] || [ "$n" -ge 12000 ]; do
        n=$((n + 1))
        sleep 0.005
      done
      dump=$probe/answer-$held_probe
      d=$(info_field depth)
      [ "${d:-0}" -ge 2 ] || bad "Create $c: the events sent during the Create are handled inside it (main loop depth ${d:-none}, not 2 or more)"
      [ "${d:-0}" -gt "$max_depth" ] && max_depth=$d
    fi
  fi
  wait_count 60 closed $((closed_before + reports)) || bad "Create $c: the Create's report closes within 60 s"
  if [ "$during" = save ]; then
    wait_count 10 saves_said $((saves_before + 1)) || bad "Create $c: the Save clicked during the Create runs"
  fi
  rest_now
  create_ms+=($(($(now_ms) - t0)))
  if ! alive; then
    bad "Create $c: the program is still running after the Create"
    break
  fi
  snapshot

  # -- what the Create left behind
  chunk=$(tail -n +$((lines_before + 1)) "$out")
  same "Create $c: $reports report(s) opened and closed" "$(($(opened) - opened_before)) $(($(closed) - closed_before))" "$reports $reports"
  same "Create $c: the console holds only reports and save lines" "$(stray_lines <<<"$chunk")" ""
  grep -E "$imagemagick_re" <<<"$chunk" |
    sed "s|$stage/||; s|^|3D $want_3d Shadow $want_shadow Extra $want_extra ${extras[$cur_extra]}: |" >>"$tmp/imagemagick.txt"
  same "Create $c: each report names the font and the colors" \
    "$(grep -E '^(GTK font name|Font color|3Dcolor|Shadow color):' <<<"$chunk" | sort | uniq -c | sed 's/^ *//')" \
    "$(printf '%s\n' "GTK font name:  $font_row" "Font color:     $font_color" "3Dcolor:        $color_3d" "Shadow color:   $shadow_color" | sort | sed "s/^/$reports /")"
  logo=$(readlink "$stage/tazra.png")
  same "Create $c: the result link names the last stage of the flags" "$logo" "$stage/$last_stage"
  [ "$logo" -nt "$tmp/mark" ] || bad "Create $c: $last_stage was written by this Create"
  read -r logo_w logo_h logo_colors <<<"$(identify -format '%w %h %k' "$stage/tazra.png" 2>/dev/null)"
  logo_size="${logo_w:-?} x ${logo_h:-?}"
  same "Create $c: the last report closes with the logo's size" \
    "$(grep '^Image size:     ' <<<"$chunk" | tail -n 1)" "Image size:     $logo_size"
  [ "${logo_colors:-0}" -gt 1 ] || bad "Create $c: the logo ($logo_size) is not one color only, that is empty"
  if [ "$want_extra" = 1 ] && [ "${extras[$cur_extra]}" = Reflection ]; then
    # the logo, a gap of 10 rows and the mirror image of the bottom 80 % of
    # the logo, fading out (trimming takes only its last rows)
    read -r source_w source_h <<<"$(identify -format '%w %h' "$stage/$effects_stage" 2>/dev/null)"
    [ "${logo_h:-0}" -gt $((${source_h:-0} + 10 + ${source_h:-0} / 2)) ] && [ "$logo_w" = "$source_w" ] ||
      bad "Create $c: Reflection adds a mirror image below its source ($source_w x $source_h became $logo_size)"
  fi
  read -r base_w base_h <<<"$(identify -format '%w %h' "$stage/tst.png" 2>/dev/null)"
  [ "${base_w:-0}" -gt 0 ] && [ "$base_w" -le "$want_w" ] && [ "$base_h" -le "$want_h" ] ||
    bad "Create $c: the base image ($base_w x $base_h) fits the requested $want_w x $want_h"
  status_want="Image size: $logo_size"
  [ "$during" = save ] && status_want="$status_want (saved as $(last_saved_name))"
  same "Create $c: the status label" "${snap[status]}" "$status_want"
  if [ "${snap[boxes]}" != 1 ] || ! whole_in_area "${snap[pixels]}" "${logo_w},${logo_h}"; then
    bad "Create $c: one image widget, showing the whole logo"
    printf '  widgets: %s, a %s logo shown at %s\n' "${snap[boxes]}" "${logo_w},${logo_h}" "${snap[pixels]}"
  fi
  # the preview follows the entry at the next refresh, within 400 ms
  n=0
  until [ "${snap[preview]}" = "$cur_text" ] || [ "$n" -ge 100 ]; do
    n=$((n + 1))
    probe_now && snapshot
  done
  same "Create $c: the entry and the preview hold the text" "${snap[entry]} / ${snap[preview]}" "$cur_text / $cur_text"
  if [ "$during" = save ]; then
    same "Create $c: one Save line" "$(grep -c '^Saving file ' <<<"$chunk")" 1
    check_save "$c" "$(grep '^Saving file ' <<<"$chunk" | tail -n 1)"
  fi

  # -- a Save after every sixth Create
  if [ $((c % 6)) = 0 ]; then
    lines_before=$(wc -l <"$out")
    saves_before=$(saves_said)
    click_at $save_button
    wait_count 10 saves_said $((saves_before + 1)) || bad "Create $c: Save says what it saves"
    n=0
    until probe_now && snapshot && [ "${snap[status]}" = "Image size: $logo_size (saved as $(last_saved_name))" ] || [ "$n" -ge 200 ]; do n=$((n + 1)); done
    same "Create $c: after Save the status label" "${snap[status]}" "Image size: $logo_size (saved as $(last_saved_name))"
    rest_now
    chunk=$(tail -n +$((lines_before + 1)) "$out")
    same "Create $c: Save prints one line and nothing else" "$(grep -c . <<<"$chunk") $(grep -c '^Saving file ' <<<"$chunk")" "1 1"
    check_save "$c" "$(grep '^Saving file ' <<<"$chunk" | tail -n 1)"
    snapshot
  fi

  # -- what the process holds
  read -r rss anon <<<"$(awk '/^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } END { print r, a }' "/proc/$pid/status")"
  fds=$(ls "/proc/$pid/fd" | wc -l)
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$c" "$rss" "$anon" "$fds" "${snap[widgets]}" "$(info_field heap-kb)" >>"$memory"
  printf '%s %3d/%d %-9s %-7s 3D %s Shadow %s Extra %s %-12s %-12s %s  %-11s %5d ms  RSS %6d kB\n' \
    "$([ "$failures" = "$fails_before" ] && echo 'ok  ' || echo 'FAIL')" "$c" "$creates" "$size" "$during" \
    "$want_3d" "$want_shadow" "$want_extra" "${extras[$cur_extra]}" "${composes[$cur_compose]}" "${lights[$cur_light]}" \
    "$logo_size" "${create_ms[-1]}" "$rss"
done
creates_done=$((c > creates ? creates : c))
elapsed=$((($(now_ms) - started) / 1000))

# ---- after the run ---------------------------------------------------------------
expect_true "the program runs after $creates_done Creates" alive
expect_eq "no child process of the program is left unreaped" "$(ps -o stat= --ppid "$pid" 2>/dev/null | grep -c '^Z')" 0
expect_eq "every Create's checks passed" "$failures" "$failures_at_start"
# What ran, as the window held it at each Create.
awk -F'\t' '{ split($1, f, " "); if (f[6] == 1) effects[$2] = 1; compose[$3] = 1; light[$4] = 1; flags[f[4] f[5]] = 1; extra_flag[f[6]] = 1
    sizes[$5] = 1; if ($6 != "-") during[$6]++; split($5, wh, "x"); a = wh[1] * wh[2]; if (min == "" || a < min) { min = a; smallest = $5 } if (a > max) { max = a; largest = $5 } }
  END { printf "     (the Creates ran %d extra effects with Extra on, %d compose methods, %d light arrows, %d combinations of 3D and Shadow, Extra in %d states, %d sizes from %s to %s; during a Create: %d second Creates, %d Saves, %d typings)\n",
    length(effects), length(compose), length(light), length(flags), length(extra_flag), length(sizes), smallest, largest, during["create"], during["save"], during["type"] }' "$tmp/run.tsv"
echo "     (deepest main loop that answered a probe sent during a Create: $max_depth; slowest combo box pop-up: $slowest_popup ms)"

# Saved logos: each name still holds the logo saved under it, whole (a
# name is used again only for the very same logo).
names=$(ls "$saved_dir" | wc -l)
expect_eq "the save directory holds one PNG per saved name and nothing else" \
  "$(ls -A "$home/tazra" | grep -v '^log$' | sort | paste -sd' ')" "$(ls "$saved_dir" | sort | paste -sd' ')"
for f in "$saved_dir"/*.png; do
  [ -e "$f" ] || continue
  cmp -s "$f" "$home/tazra/$(basename "$f")" || bad "$(basename "$f") still holds the logo saved under that name"
done
expect_eq "the log holds one line per Save ($saves Saves, $names names)" "$(wc -l <"$log_file")" "$saves"

# The console: the program's own lines only, and no toolkit warning.
expect_eq "no line of the console says CRITICAL or WARNING" \
  "$(grep -h -E 'CRITICAL|WARNING' "$out" "$err" | head -n 5)" ""
expect_eq "standard output holds nothing but reports and save lines" "$(stray_lines <"$out" | head -n 5)" ""
expect_eq "standard error is empty" "$(head -c 600 "$err")" ""
if [ -s "$tmp/imagemagick.txt" ]; then
  echo "     (ImageMagick's messages on the console, by settings and message, with their counts:)"
  sort "$tmp/imagemagick.txt" | uniq -c | sort -rn | sed 's/^/     /'
fi

# Growth. The figures are kept with the test's artifacts. Open files and
# widgets must be as many at the end as after the first fifth of the run.
# Memory is judged by what the program's allocations hold (the probe's
# heap-kb): the slope of a least-squares line through the second half,
# when the allocator and the toolkit have warmed up, at most 1 kB per
# Create; keeping the picture of the smallest logo (48 x 48, 9 kB) per
# Create would be nine times that. Resident memory rises in steps as the
# allocator keeps pages for pictures of new sizes and stays at its high
# mark, so its slope depends on where the steps fall; it is printed, and
# after the last Create it must be within 2 MB of what it was after the
# first fifth, which catches memory that no allocation of ours holds.
mkdir -p "$artifacts"
cp "$memory" "$artifacts/soak-memory.tsv"
figures=$(awk -F'\t' 'NR > 1 && ($1 == 1 || $1 == 10 || $1 % 50 == 0) { printf "%s%s kB after %s", sep, $2, $1; sep = ", " }
  NR > 1 { if ($2 > m) m = $2 } END { printf ", at most %s kB\n", m }' "$memory")
echo "     (resident memory: $figures)"
# slope COLUMN: kB per Create over the second half of the run
slope() {
  awk -F'\t' -v from=$((creates_done / 2)) -v col="$1" 'NR > 1 && $1 > from { n++; sx += $1; sy += $col; sxx += $1 * $1; sxy += $1 * $col }
    END { d = n * sxx - sx * sx; if (n < 3 || d == 0) print 0; else printf "%.2f\n", (n * sxy - sx * sy) / d }' "$memory"
}
heap_slope=$(slope 6)
echo "     (over the second half of the run, the allocations grow by $heap_slope kB per Create; resident memory by $(slope 2) kB, anonymous memory by $(slope 3) kB)"
read -r first_rss first_fds first_widgets <<<"$(awk -F'\t' -v s=$((creates_done / 5)) 'NR > 1 && $1 >= s { print $2, $4, $5; exit }' "$memory")"
expect_eq "the program holds as many open files at the end as after the first fifth" "$fds" "$first_fds"
expect_eq "the window holds as many widgets at the end as after the first fifth" "${snap[widgets]}" "$first_widgets"
if [ "$creates_done" -ge 100 ]; then
  expect_true "the allocations do not grow with the Creates (at most 1 kB per Create, it is $heap_slope)" \
    awk -v s="$heap_slope" 'BEGIN { exit !(s <= 1) }'
  expect_true "resident memory ends within 2 MB of its size after the first fifth ($first_rss -> $rss kB)" \
    test $((rss - first_rss)) -le 2048
else
  echo "     (a run of $creates_done Creates is too short to judge the memory's growth: 100 at least)"
fi

# Timing of the Creates, for the record.
printf '%s\n' "${create_ms[@]}" | sort -n | awk -v total="$elapsed" '{ v[NR] = $1 }
  END { if (NR) printf "     (a Create took %d ms at least, %d ms in the median, %d ms at most; the soak %d s)\n", v[1], v[int((NR + 1) / 2)], v[NR], total }'

# ---- Exit ---------------------------------------------------------------------
click_at $exit_button
tazra_wait_exit 10
expect_eq "Exit ends the program with status 0" "$status" 0
expect_eq "the console ends with the exit message" "$(tail -n 3 "$out" | od -c)" \
  "$(printf '\nNormal exit. What a surprise! :)\n\n' | od -c)"
finish
