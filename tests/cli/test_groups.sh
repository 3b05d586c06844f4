#!/bin/bash
# test_groups.sh TAZRA_RENDER SIG_DEFAULT - a batch draws several of its
# lines' logos in one convert, and each logo is still that line's own:
#   - a table of every extra effect, compose method and flag combination,
#     with sizes, colors and fonts of their own, mixed with lines that go
#     alone (no effect, Reflection, a pango: text, blanks only): every logo
#     has the pixels, size, page, type and PNG chunks of the line made
#     alone, the report and exit status are those of --jobs 1, and the
#     lines the one command draws were drawn several to a convert, each
#     once, by --jobs 1 as by workers;
#   - a text too long for its size among good lines: its reason is its own,
#     and the others are still drawn together;
#   - a convert that refuses one line's logo: that line's reason is its
#     own, the other lines of its convert are made again alone, and the
#     report is that of --jobs 1;
#   - a grouped batch stopped by SIGTERM or SIGINT writes nothing after the
#     line it names and leaves no process or work directory.
set -u
source "$(dirname "$0")/cli_lib.sh"

# logging_convert DIR LOG REAL: makes DIR/convert, which appends its
# arguments to LOG (each ended by a \x1f byte, one command a line) and runs
# REAL. Put DIR first on PATH. The line is written under a lock of LOG:
# converts that run at once would otherwise mix their lines, which then
# read as one command drawing the logos of both.
logging_convert() {
  mkdir -p "$1"
  cat >"$1/convert" <<END
#!/bin/bash
{ flock 9 && printf '%s\x1f' "\$@" >&9 && echo >&9; } 9>>'$2'
exec '$3' "\$@"
END
  chmod +x "$1/convert"
}
real_convert=/usr/bin/convert
[ -x "$real_convert" ] || real_convert=$(command -v convert)

# label_of TEXT: the label: argument that draws TEXT (its escapes made)
label_of() {
  local t=${1//\\/\\\\}
  t=${t//%/%%}
  t=${t//&/&amp;}
  [[ $t == @* ]] && t=\\$t
  [[ $t == *']' ]] && t="${t%]}\\]"
  printf 'label:%s' "$t"
}
# converts_drawing LOG TEXT: how many times the logged commands draw TEXT
converts_drawing() { grep -oF "$(label_of "$2")"$'\x1f' "$1" | wc -l; }
# labels LOG: for each logged command, how many logos it draws with label:
labels() { awk -F'\x1f' '{ n = 0; for (i = 1; i <= NF; i++) if ($i ~ /^label:/) n++; print n }' "$1"; }
# drawn_alone LOG TEXT: how many of the logged commands draw TEXT and no other logo
drawn_alone() { grep -F "$(label_of "$2")"$'\x1f' "$1" | labels /dev/stdin | grep -cx 1; }
# neighbours LOG TEXT: the texts drawn in the first command that draws TEXT with others
neighbours() {
  grep -F "$(label_of "$2")"$'\x1f' "$1" | awk -F'\x1f' -v me="$(label_of "$2")" '{
    n = 0; for (i = 1; i <= NF; i++) if ($i ~ /^label:/) n++
    if (n < 2) next
    for (i = 1; i <= NF; i++) if ($i ~ /^label:/ && $i != me) print substr($i, 7)
    exit }'
}

# chunks PNG: the file's chunks in their order, each with its data, but
# for the pixels (compared as pixels) and the time stamps
chunks() {
  local hex at=16 len type body
  hex=$(od -An -v -tx1 "$1" | tr -d ' \n')
  while [ "$at" -lt "${#hex}" ]; do
    len=$((16#${hex:at:8})) type=${hex:at+8:8} body=${hex:at+16:len*2}
    case $type in
    49444154) echo IDAT ;;                                 # the pixels
    74494d45) echo tIME ;;                                 # when it was written
    74455874) [[ $body == 646174653a* ]] && echo tEXt-date || echo "$type $body" ;; # date:create, date:modify
    *) echo "$type $body" ;;
    esac
    at=$((at + 24 + len * 2))
  done
}

# differences DIR_A DIR_B: the files of DIR_A whose pixels, geometry or
# chunks differ from those of the same name in DIR_B, one a line
differences() {
  local f name
  for f in "$1"/*.png; do
    name=${f##*/}
    if [ "$(compare -metric AE "$f" "$2/$name" null: 2>&1)" != 0 ] ||
      [ "$(identify -format '%g %z %r' "$f")" != "$(identify -format '%g %z %r' "$2/$name")" ] ||
      [ "$(chunks "$f")" != "$(chunks "$2/$name")" ]; then
      echo "$name"
    fi
  done
}

# alone LOG DIR: each line of LOG rendered by a run of its own into DIR,
# four at a time
alone() {
  local l i=0
  mkdir -p "$2"
  while IFS= read -r l; do
    i=$((i + 1))
    "$R" --from-log "$l" -o "$2/" >/dev/null 2>&1 &
    [ $((i % 4)) = 0 ] && wait
  done <"$1"
  wait
}

# same_report REPORT_A DIR_A REPORT_B DIR_B: the reports of two runs into
# DIR_A and DIR_B are the same but for those names and the names of the
# work directories, which differ from run to run and from worker to worker
same_report() {
  local work_names='s/tazra-render-[0-9]+-[A-Za-z0-9]{6}/WORK/g'
  [ "$(sed -E "s#$2/#DIR/#; $work_names" "$1")" = "$(sed -E "s#$4/#DIR/#; $work_names" "$3")" ]
}

line() { # NAME SIZE TEXT FONT COLOR 3D COLOR_3D LIGHT SHADOW COLOR_SHADOW COMPOSE EXTRA EFFECT
  printf '%s|Requested size: %s (Image size: 1 x 1)|Text: %s|Font: %s|Color base: %s|3d flag: %s|Color 3d: %s' "$1" "$2" "$3" "$4" "$5" "$6" "$7"
  printf '|Light: %s|Shadow flag: %s|Color shadow: %s|Shadow effect: %s|Extra flag: %s|Extra effect: %s\n' "$8" "$9" "${10}" "${11}" "${12}" "${13}"
}
lights=(← ↑ → ↓ ↖ ↗ ↘ ↙)
sizes=(400x250 300x120 160x80 600x200)
# five families where the machine has them (the URW ones are optional)
source "$(dirname "$0")/../lib/fonts/fonts.sh"
fonts=()
for f in "DejaVu Sans" "DejaVu Serif" "Nimbus Sans" "URW Gothic" "Nimbus Roman" "DejaVu Sans Mono"; do
  family_installed "$f" && [ ${#fonts[@]} -lt 5 ] && fonts+=("$f")
done
mapfile -t effects < <("$R" --list-effects)
mapfile -t composes < <("$R" --list-compose)
# row 3D SHADOW EXTRA EFFECT COMPOSE [TEXT [SIZE [COLOR]]]: line n + 1 of a
# batch, with a size, light, font and colors of its own (so that a setting
# that reached the next logo would show), named t_<n>.png
n=0
row() {
  n=$((n + 1))
  local color c3d cshadow
  color=${8:-$(printf '#%02X%02X%02X' $((n * 37 % 256)) $((n * 71 % 256)) $((n * 113 % 256)))}
  c3d=$(printf '#%02X%02X%02X' $((255 - n * 53 % 256)) $((n * 29 % 256)) $((n * 97 % 256)))
  cshadow=$(printf '#%02X%02X%02X' $((n * 89 % 256)) $((255 - n * 41 % 256)) $((n * 17 % 256)))
  line "t_$n.png" "${7:-${sizes[n % 4]}}" "${6:-Logo $n}" "${fonts[n % ${#fonts[@]}]}" "$color" "$1" "$c3d" "${lights[n % 8]}" \
    "$2" "$cshadow" "$5" "$3" "$4"
}

# ---- the table ------------------------------------------------------------------
{
  for ((bits = 0; bits < 8; bits++)); do row $((bits & 1)) $((bits >> 1 & 1)) $((bits >> 2 & 1)) "Arc 60" atop; done
  for e in "${effects[@]}"; do # Reflection among them, which goes alone
    row 1 1 1 "$e" "${composes[n % ${#composes[@]}]}"
    row 0 0 1 "$e" atop
  done
  for c in "${composes[@]}"; do row 1 $((n % 2)) 0 "Arc 60" "$c"; done
  row 1 1 0 "Arc 60" atop "שלום $n" # a text for pango:, which takes the staged chain
  blank=$((n + 1))
  row 1 1 1 Neon atop "   " # blanks only: refused before anything is drawn
  row 1 1 1 Bulge xor "100% & \\n @x[1]"
  row 1 0 1 Polar atop "Logo same" # the same logo twice
  row 1 0 1 Polar atop "Logo same" 300x120 '#102030'
  row 1 0 1 Polar atop "Logo same" 300x120 '#102030'
} >table.log
lines=$n

logging_convert logged "$work/table.converts" "$real_convert"
PATH=$work/logged:$PATH "$R" --from-log - -j 3 -o grouped/ <table.log >grouped.out 2>grouped.err
echo $? >grouped.status
logging_convert logged_single "$work/single.converts" "$real_convert"
PATH=$work/logged_single:$PATH "$R" --from-log - -j 1 -o single/ <table.log >single.out 2>single.err
echo $? >single.status
alone table.log alone

expect_eq "table: the exit status of --jobs 1 (a line of blanks: 1)" "$(cat grouped.status)/$(cat single.status)" 1/1
expect_eq "table: the files of --jobs 1" "$(ls grouped | paste -sd' ')" "$(ls single | paste -sd' ')"
expect_eq "table: the files of each line alone" "$(ls grouped | paste -sd' ')" "$(ls alone | paste -sd' ')"
expect_eq "table: $((lines - 1)) logos" "$(ls grouped | wc -l)" $((lines - 1))
expect_eq "table: every logo has the pixels, size, page, type and chunks of its line alone" \
  "$(differences grouped alone)" ""
# a pango: convert now and then dies at its exit on a busy machine and
# says so (test_fonts.sh): those words are its line's own
expect_true "table: the report of --jobs 1" same_report <(grep -v '^PANGO:' grouped.out) grouped \
  <(grep -v '^PANGO:' single.out) single
expect_true "table: the error lines of --jobs 1" same_report grouped.err grouped single.err single
expect_true "table: the blank line's reason is its own" \
  grep -q "^tazra-render: line $blank: the text is blanks only" grouped.err
shared=$(labels table.converts | awk '$1 > 1' | wc -l)
expect_true "table: logos were drawn several to a convert ($shared converts)" test "$shared" -ge 3
expect_eq "table: the converts drew fewer times than there are logos" \
  "$(($(labels table.converts | grep -c '[1-9]') < lines - 10))" 1
# drawn_twice CONVERTS: the lines whose logo the logged converts drew more
# than once (the three of "Logo same" once each)
drawn_twice() {
  local i text want times twice=""
  for ((i = 1; i <= lines; i++)); do
    text=$(sed -n "${i}p" table.log | sed 's/.*|Text: \(.*\)|Font: .*/\1/')
    case $text in "   " | "שלום"*) continue ;; "Logo same") want=3 ;; *) want=1 ;; esac
    times=$(converts_drawing "$1" "$text")
    [ "$times" = "$want" ] || twice+=" line $i: $times"
  done
  echo "$twice"
}
expect_eq "table: every logo drawn once, none again alone" "$(drawn_twice table.converts)" ""
# --jobs 1 draws the lines that come together as a worker does
shared=$(labels single.converts | awk '$1 > 1' | wc -l)
expect_true "table: --jobs 1 drew logos several to a convert too ($shared converts)" test "$shared" -ge 3
expect_eq "table: --jobs 1 drew every logo once" "$(drawn_twice single.converts)" ""

# ---- a text too long for its size among good lines -------------------------------
too_long="This text is far too long to fit into forty-eight pixels each way"
n=0
{
  for ((i = 1; i <= 9; i++)); do # line 5 is in DejaVu Sans
    if [ "$i" = 5 ]; then row 1 1 0 "Arc 60" atop "$too_long" 48x48; else row 1 1 $((i % 2)) "Motion Blur" atop; fi
  done
} >long.log
logging_convert logged "$work/long.converts" "$real_convert"
PATH=$work/logged:$PATH "$R" --from-log - -j 2 -o long_grouped/ <long.log >long_grouped.out 2>long_grouped.err
expect_eq "too long: exit 1" $? 1
logging_convert logged_single "$work/long_single.converts" "$real_convert"
PATH=$work/logged_single:$PATH "$R" --from-log - -j 1 -o long_single/ <long.log >long_single.out 2>long_single.err
# a reason of its own, in a runtime directory with room: not made again alone
expect_eq "too long: drawn as often as with --jobs 1" "$(converts_drawing long.converts "$too_long")" \
  "$(converts_drawing long_single.converts "$too_long")"
expect_eq "too long: its reason is its own" "$(cat long_grouped.err)" \
  "tazra-render: line 5: the text is too long for 48 x 48: its letters would be less than a pixel high"
expect_true "too long: the report of --jobs 1" same_report long_grouped.out long_grouped long_single.out long_single
expect_eq "too long: every other logo made" "$(ls long_grouped | paste -sd' ')" \
  "t_1.png t_2.png t_3.png t_4.png t_6.png t_7.png t_8.png t_9.png"
expect_eq "too long: ... as --jobs 1 makes it" "$(differences long_grouped long_single)" ""
# when ImageMagick warns about the logo of nothing its command draws (as
# this one does for DejaVu Sans), which no other logo's command may say,
# the others are drawn together again without it; never alone. Whether it
# warns inside a group depends on where in the group the logo stands (the
# groups follow how fast the lines come), so a logo whose command may warn
# is drawn once or twice; one that never warns, once.
"$R" --print-commands --one --from-log "$(sed -n 5p long.log)" -o "$work/long.png" >long.sh
warns=$(sh long.sh 2>&1 | grep -c .)
mapfile -t near < <(neighbours long.converts "$too_long")
expect_true "too long: it was drawn with others (${near[*]})" test "${#near[@]}" -ge 1
for t in "${near[@]}"; do
  drawn="$(converts_drawing long.converts "$t")/$(drawn_alone long.converts "$t")"
  if [ "$warns" -gt 0 ]; then
    expect_match "too long: $t drawn once or again with the others, never alone" "$drawn" '^[12]/0$'
  else
    expect_eq "too long: $t drawn once, never alone" "$drawn" 1/0
  fi
done

# ---- a convert that refuses one line's logo ----------------------------------------
# the stand-in refuses every command that holds the font color #BAD000, as
# an ImageMagick would refuse a value it does not take
n=0
{
  for ((i = 1; i <= 9; i++)); do
    if [ "$i" = 2 ]; then row 1 1 1 Neon atop "Refused" "" '#BAD000'; else row 1 1 $((i % 2)) Polar atop; fi
  done
} >refused.log
refusing_convert refusing -fill '#BAD000'
logging_convert logged "$work/refused.converts" "$work/refusing/convert"
PATH=$work/logged:$PATH "$R" --from-log - -j 2 -o refused_grouped/ <refused.log >refused_grouped.out 2>refused_grouped.err
echo $? >refused_grouped.status
PATH=$work/refusing:$PATH "$R" --from-log - -j 1 -o refused_single/ <refused.log >refused_single.out 2>refused_single.err
echo $? >refused_single.status
expect_eq "refused: the exit status of --jobs 1 (1)" "$(cat refused_grouped.status)/$(cat refused_single.status)" 1/1
expect_true "refused: its reason is its own ($(cat refused_grouped.err))" grep -q '^tazra-render: line 2: ' refused_grouped.err
expect_eq "refused: no other line has one" "$(grep -vc '^tazra-render: line 2: ' refused_grouped.err)" 0
expect_true "refused: the error lines of --jobs 1" same_report refused_grouped.err refused_grouped refused_single.err refused_single
expect_true "refused: the report of --jobs 1" same_report refused_grouped.out refused_grouped refused_single.out refused_single
expect_eq "refused: every other logo made" "$(ls refused_grouped | paste -sd' ')" \
  "t_1.png t_3.png t_4.png t_5.png t_6.png t_7.png t_8.png t_9.png"
alone <(grep -v BAD000 refused.log) refused_alone
expect_eq "refused: ... as each line alone makes it" "$(differences refused_grouped refused_alone)" ""
mapfile -t near < <(neighbours refused.converts "Refused")
expect_true "refused: it was to be drawn with others (${near[*]})" test "${#near[@]}" -ge 1
for t in "${near[@]}"; do
  expect_eq "refused: $t drawn again, alone" "$(drawn_alone refused.converts "$t")" 1
done

# ---- a grouped batch stopped ----------------------------------------------------------
n=0
for ((i = 1; i <= 40; i++)); do row 1 1 1 "Motion Blur" atop "" 600x200; done >stop.log
for sig in TERM INT; do
  rm -rf "stopped_$sig"
  "$SIG_DEFAULT" "$R" --from-log - -j 2 -o "stopped_$sig/" <stop.log >/dev/null 2>"stopped_$sig.err" &
  pid=$!
  # stopped once its first logos are written, while the next group draws
  wait_for 120 test -e "stopped_$sig/t_1.png" || bad "$sig: the batch wrote no logo within 120 s"
  wait_for 60 test -n "$(procs_matching "respect-parentheses.*$XDG_RUNTIME_DIR")" || bad "$sig: no group drawing"
  kill -"$sig" "$pid"
  wait "$pid"
  expect_eq "$sig: status 128 + its number" $? $((128 + $(kill -l "$sig")))
  said=$(grep -o 'the batch stopped after line [0-9]*' "stopped_$sig.err")
  expect_true "$sig: it says after which line it stopped ($(cat "stopped_$sig.err"))" test -n "$said"
  expect_eq "$sig: the lines written are those it says" "$(ls "stopped_$sig" | wc -l)" "${said##* }"
  expect_true "$sig: no convert is left ($(commands_left))" wait_for 5 no_commands_left
  expect_true "$sig: no work directory is left" wait_for 5 no_work_left
done

expect_true "no work directory is left" no_work_left
finish
