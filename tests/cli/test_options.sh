#!/bin/bash
# test_options.sh TAZRA_RENDER - tazra-render as a user runs it, with the
# real ImageMagick: every option, every error exit with its message, the
# replay of save-log lines (one, and a batch from standard input), and the
# private stage directory that must be gone afterwards.
set -u
R=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$(cd "$(dirname "$0")" && pwd)/fixtures
choices_def=$(cd "$(dirname "$0")/../.." && pwd)/pipeline/choices.def
. "$(dirname "$0")/../lib/choices.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tazra-render-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# work directories land under XDG_RUNTIME_DIR, else TMPDIR: a private one
# shows what is left
export TMPDIR=$work/tmp
unset XDG_RUNTIME_DIR
mkdir -p "$TMPDIR"
cd "$work" || exit 1
passed=0
failed=0

ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAIL: $*"; }
check() { # description, then a command that must succeed
  local what=$1; shift
  if "$@"; then ok; else bad "$what"; fi
}
size_of() { identify -format '%wx%h' "$1" 2>/dev/null; }
same_image() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
differ() { [ "$(size_of "$1")" != "$(size_of "$2")" ] || ! same_image "$1" "$2"; }
no_stage_left() { [ -z "$(ls -A "$TMPDIR")" ]; }
# mean of a channel of the logo flattened on black
channel() { convert "$1" -background black -flatten -format "%[fx:mean.$2]" info:; }
more() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# hue_share FILE CHANNEL: the share of the logo's pixels (flattened on black,
# read as RGB whatever color type the file has, its comment left out of
# the PPM header) in which that channel (r,
# g or b) exceeds both others by a fifth; a grey pixel counts for none.
hue_share() {
  convert "$1" +set comment -background black -flatten -depth 8 -compress none ppm:- |
    awk -v c="$2" 'BEGIN { i = index("rgb", c) - 1 }
      { for (f = 1; f <= NF; f++) if (++n > 4) { v[k++] = $f
          if (k == 3) { k = 0; o1 = v[(i + 1) % 3]; o2 = v[(i + 2) % 3]
            all++; if (v[i] - (o1 > o2 ? o1 : o2) > 51) hit++ } } }
      END { printf "%.4f\n", all ? hit / all : 0 }'
}

# ---- the default logo and the console report -------------------------------
"$R" Tazra >report.txt 2>err.txt
status=$?
check "default render exits 0" [ "$status" = 0 ]
check "default render writes ./tazra.png" [ -n "$(size_of tazra.png)" ]
check "no stage directory is left" no_stage_left
check "nothing on standard error" [ ! -s err.txt ]
check "report: line of 50 dashes" [ "$(sed -n 2p report.txt)" = "$(printf '%050d' 0 | tr 0 -)" ]
check "report: first line empty" [ -z "$(sed -n 1p report.txt)" ]
check "report: GTK font name" [ "$(sed -n 3p report.txt)" = "GTK font name:  DejaVu Sans" ]
check "report: IM font name is a font ImageMagick lists" \
  convert -list font | grep -q "Font: $(sed -n 4p report.txt | cut -c17-)\$"
check "report: colors" [ "$(sed -n 5,7p report.txt)" = "$(printf 'Font color:     #000000\n3Dcolor:        #000000\nShadow color:   #000000')" ]
expected_size=$(file -L tazra.png | cut -d',' -f2 | sed 's/^ *//')
check "report: image size as file tells it" [ "$(sed -n 8p report.txt)" = "Image size:     $expected_size" ]
check "report: closing dashes" [ "$(sed -n 9p report.txt)" = "$(sed -n 2p report.txt)" ]
cp tazra.png default.png

# ---- every option ---------------------------------------------------------
"$R" --size 200x100 -o small.png Tazra >/dev/null
w=$(size_of small.png); w=${w%x*}
check "--size makes a smaller logo" [ "$w" -le 230 ] && check "--size logo is not empty" [ "$w" -gt 100 ]
"$R" --size=200x100 -o small2.png Tazra >/dev/null
check "--size=WxH is the same option" same_image small.png small2.png

"$R" --color '#FF0000' --no-3d --no-shadow -o red.png Tazra >/dev/null
check "--color draws the text in that color" more "$(channel red.png r)" "$(channel red.png g)"
"$R" --color '#ff0000' --no-3d --no-shadow -o red2.png Tazra >/dev/null
check "colors in lower case are the same colors" same_image red.png red2.png

"$R" --no-3d --shadow --shadow-color '#00FF00' -o green.png Tazra >/dev/null
check "--shadow-color colors the shadow" more "$(channel green.png g)" "$(channel green.png r)"

"$R" --3d --no-shadow --3d-color '#0000FF' --color '#FFFFFF' -o blue3d.png Tazra >/dev/null
"$R" --3d --no-shadow --3d-color '#FF0000' --color '#FFFFFF' -o red3d.png Tazra >/dev/null
check "--3d-color tints the 3D effect" more "$(channel blue3d.png b)" "$(channel red3d.png b)"

# with the default black font: the 3D color and the shadow color still
# show (ImageMagick 7 keeps an image of grey pixels grey when it is written
# as it comes)
"$R" --3d --no-shadow --3d-color '#ff0000' -o red3d-black.png Tazra >/dev/null
check "a red 3D color on a black font gives red 3D pixels ($(hue_share red3d-black.png r))" \
  more "$(hue_share red3d-black.png r)" 0.05
check "... and no green ones" [ "$(hue_share red3d-black.png g)" = 0.0000 ]
"$R" --no-3d --shadow --shadow-color '#00ff00' -o green-black.png Tazra >/dev/null
check "a green shadow color on a black font gives a green shadow ($(hue_share green-black.png g))" \
  more "$(hue_share green-black.png g)" 0.05
check "... and no red pixels" [ "$(hue_share green-black.png r)" = 0.0000 ]
"$R" --3d --shadow --3d-color '#0000ff' --shadow-color '#00ff00' -o both-black.png Tazra >/dev/null
check "3D and shadow on a black font: blue 3D pixels ($(hue_share both-black.png b))" \
  more "$(hue_share both-black.png b)" 0.02
check "... and a green shadow ($(hue_share both-black.png g))" more "$(hue_share both-black.png g)" 0.02
# the outline in its own color after the 3D effect, none as no outline
"$R" --3d --shadow --outline '#00ff00' --outline-width 3 -o outlined.png Tazra >/dev/null
check "--outline draws a green outline on the 3D logo ($(hue_share outlined.png g))" \
  more "$(hue_share outlined.png g)" 0.05
"$R" --outline none -o no-outline.png Tazra >/dev/null
check "--outline none is the logo without an outline" same_image no-outline.png default.png
"$R" --no-3d --no-shadow --letter-spacing 20 -o spaced.png Tazra >/dev/null
"$R" --no-3d --no-shadow -o unspaced.png Tazra >/dev/null
check "--letter-spacing spaces the letters: a lower logo in the same width" \
  more "$(size_of unspaced.png | cut -dx -f2)" "$(size_of spaced.png | cut -dx -f2)"
for f in red3d-black green-black both-black; do
  check "$f.png is RGBA, not grey ($(identify -format '%[channels]' $f.png))" \
    bash -c '[[ "$(identify -format "%[channels]" "$0")" == srgba* ]]' "$f.png"
done

"$R" --no-3d --no-shadow -o plain.png Tazra >/dev/null
"$R" --3d --no-shadow -o only3d.png Tazra >/dev/null
"$R" --no-3d --shadow -o onlyshadow.png Tazra >/dev/null
check "--3d changes the logo" differ plain.png only3d.png
check "--shadow changes the logo" differ plain.png onlyshadow.png
check "both are the default" differ only3d.png default.png

"$R" --compose xor -o xor.png Tazra >/dev/null
check "--compose changes the 3D effect" differ xor.png default.png

for pair in "up:↑" "up-right:↗" "right:→" "down-right:↘" "down:↓" "down-left:↙" "left:←" "up-left:↖"; do
  "$R" --light "${pair%%:*}" -o name.png Tazra >/dev/null
  "$R" --light "${pair#*:}" -o arrow.png Tazra >/dev/null
  check "--light ${pair%%:*} is the arrow ${pair#*:}" same_image name.png arrow.png
done
"$R" --light right -o right.png Tazra >/dev/null
check "--light right differs from the default left" differ right.png default.png

"$R" --extra Reflection -o refl.png Tazra >refl.txt
h=$(size_of refl.png); h=${h#*x}; dh=$(size_of default.png); dh=${dh#*x}
check "--extra Reflection adds the mirror image below" [ "$h" -gt "$dh" ]
"$R" --extra Reflection --no-extra -o noextra.png Tazra >/dev/null
check "--no-extra switches Extra off again" same_image noextra.png default.png

"$R" --font "DejaVu Serif" -o serif.png Tazra >serif.txt
check "--font reaches the report" [ "$(sed -n 3p serif.txt)" = "GTK font name:  DejaVu Serif" ]
check "--font changes the logo" differ serif.png default.png

"$R" -o dashed.png -- -x >/dev/null
check "a TEXT after -- may begin with a dash" [ -n "$(size_of dashed.png)" ]
"$R" -oglued.png Tazra >/dev/null
check "-oFILE is -o FILE" same_image glued.png default.png
mkdir outdir
"$R" -o outdir Tazra >/dev/null
check "-o DIR writes DIR/tazra.png" same_image outdir/tazra.png default.png

check "--help exits 0 with the usage" bash -c '"$0" --help | grep -q "^Usage: tazra-render"' "$R"
# the help as it was before its option lines came from the option table
check "--help prints fixtures/help.txt byte for byte" bash -c 'cmp -s <("$0" --help) "$1"' "$R" "$fixtures/help.txt"
check "--list-effects lists the effects of choices.def in their order" \
  [ "$("$R" --list-effects)" = "$(choices APP_EFFECT)" ]
check "--list-effects holds Pinch (inv.)" bash -c '"$0" --list-effects | grep -qx "Pinch (inv.)"' "$R"
check "--list-compose lists the compose methods of choices.def in their order" \
  [ "$("$R" --list-compose)" = "$(choices APP_COMPOSE)" ]
check "--list-compose holds LinearDodge" bash -c '"$0" --list-compose | grep -qx LinearDodge' "$R"
check "--list-fonts lists DejaVu Sans" bash -c '"$0" --list-fonts | grep -qx "DejaVu Sans"' "$R"
check "--list-fonts lists families, not files" bash -c '! "$0" --list-fonts | grep -q /' "$R"
check "the lists leave no stage directory" no_stage_left

# ---- the face drawn for "DejaVu Sans" ------------------------------------------
# The family is drawn from the file fontconfig gives it in its regular
# style, the face the preview shows: DejaVu-Sans from DejaVuSans.ttf on
# Debian 12 and 13 alike; the logo must be the one drawn from that file.
face=DejaVu-Sans file=DejaVuSans.ttf
"$R" --no-3d --no-shadow -o face.png Tazra >face.txt
check "\"DejaVu Sans\" is drawn as $face ($(sed -n 4p face.txt))" [ "$(sed -n 4p face.txt)" = "IM font name:   $face" ]
glyphs=$(convert -list font | awk -v f="$face" '$1 == "Font:" { on = $2 == f } on && $1 == "glyphs:" { print $2 }')
check "... from the file $file ($glyphs)" [ "${glyphs##*/}" = "$file" ]
convert -depth 32 -interline-spacing -25 -background none -fill '#000000' -font "$glyphs" -size 400x250 \
  label:Tazra -trim face-direct.png
check "... and the logo is that face's" same_image face.png face-direct.png

# ---- a convert that warns at every call -----------------------------------
# ImageMagick 7 as upstream builds it says at every "convert" on standard
# error that the command is deprecated; the logo must still show the text.
mkdir -p warn
cat >warn/convert <<'EOF'
#!/bin/sh
echo 'WARNING: The convert command is deprecated in IMv7, use "magick" instead of "convert" or "magick convert"' >&2
exec /usr/bin/convert "$@"
EOF
chmod +x warn/convert
for args in "" "--extra Reflection" "--extra Gaussian"; do
  # shellcheck disable=SC2086
  "$R" $args -o clean.png Tazra >/dev/null 2>&1
  # shellcheck disable=SC2086
  PATH=$work/warn:$PATH "$R" $args -o warned.png Tazra >warned.txt 2>&1
  check "with the warning [$args]: exit 0" [ $? = 0 ]
  check "with the warning [$args]: no font error" bash -c '! grep -q FONTERROR "$0"' warned.txt
  check "with the warning [$args]: the logo of the text typed" same_image warned.png clean.png
done

# ---- bad options and values: status 2, one line naming the value ---------
# each row: the arguments => a text the message must hold
while IFS= read -r row; do
  args=${row% => *}
  shown=${row##* => }
  rm -f out.png
  eval "set -- $args"
  "$R" -o out.png "$@" >/dev/null 2>err.txt
  status=$?
  check "[$args] exits 2 (got $status)" [ "$status" = 2 ]
  check "[$args] writes one line" [ "$(wc -l <err.txt)" = 1 ]
  check "[$args] names '$shown': $(cat err.txt)" grep -qF -- "$shown" err.txt
  check "[$args] writes nothing" [ ! -e out.png ]
done <<'EOF'
--size 10x10 Tazra => 10x10
--size 801x100 Tazra => 801x100
--size 400 Tazra => '400'
--size 400x250x3 Tazra => 400x250x3
--size => --size needs a value
--color red Tazra => 'red'
--color '#12345G' Tazra => #12345G
--3d-color '#1234' Tazra => #1234
--shadow-color '' Tazra => --shadow-color ''
--compose multiply Tazra => 'multiply'
--light north Tazra => 'north'
--extra Swirl Tazra => 'Swirl'
--outline red Tazra => 'red'
--outline-width 0 Tazra => --outline-width '0'
--outline-width 21 Tazra => '21'
--letter-spacing -6 Tazra => --letter-spacing '-6'
--letter-spacing 2.5 Tazra => '2.5'
--from-log 'a.png|Requested size: 400x250 (Image size: 1 x 1)|Text: x|Font: DejaVu Sans|Color base: #000000|3d flag: 1|Color 3d: #000000|Light: ←|Shadow flag: 1|Color shadow: #000000|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left|Outline width: 30' => "Outline width: " '30'
--3d=1 Tazra => '--3d=1'
--bogus Tazra => '--bogus'
-x => '-x'
 => no TEXT
one two => 'two'
'' => empty
--font '' Tazra => --font
--from-log 'just some text' => 'just some text'
--from-log 'a.png|Requested size: 400x250 (Image size: 1 x 1)|Text: x|Font: DejaVu Sans|Color base: black|3d flag: 1|Color 3d: #000000|Light: ←|Shadow flag: 1|Color shadow: #000000|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left' => 'black'
--from-log 'a.png|Requested size: 400x250 (Image size: 1 x 1)|Text: x|Font: DejaVu Sans|Color base: #000000|3d flag: 1|Color 3d: #000000|Light: ←|Shadow flag: 1|Color shadow: #000000|Extra flag: 0|Extra effect: Shade Left' => Shadow effect
EOF
check "bad values leave no stage directory" no_stage_left

# ---- no logo could be made: status 1 with the reason, nothing written ------
echo old >kept.png
PATH=$work/empty-path "$R" -o kept.png Tazra >/dev/null 2>err.txt
status=$?
check "without convert: exit 1 (got $status)" [ "$status" = 1 ]
check "without convert: the reason names ImageMagick" grep -q ImageMagick err.txt
check "without convert: the old file stays" [ "$(cat kept.png)" = old ]

touch afile
"$R" -o afile/x.png Tazra >/dev/null 2>err.txt
status=$?
check "unwritable output: exit 1 (got $status)" [ "$status" = 1 ]
check "unwritable output: the reason names the place" grep -qF "afile" err.txt
check "unwritable output: nothing written" [ ! -e afile/x.png ]
check "unwritable output: no temporary file left" [ -z "$(ls -A . | grep '^\.tazra-render-')" ]
check "failed runs leave no stage directory" no_stage_left

# ---- replaying the save log -----------------------------------------------
# a line as Save writes it for a logo made with these settings
settings=(--size 300x150 --font "DejaVu Serif" --color '#3272C0' --3d-color '#C03232' --shadow-color '#20A020'
          --light up-right --compose soft-light --extra "Arc 120")
text='pipe | in it |Font: too'
"$R" "${settings[@]}" -o first.png "$text" >first.txt
made_size=$(sed -n 's/^Image size:     //p' first.txt)
line="/home/ann/tazra/tazra_250203-090507.png|Requested size: 300x150 (Image size: $made_size)|Text: $text|Font: DejaVu Serif|Color base: #3272C0|3d flag: 1|Color 3d: #C03232|Light: ↗|Shadow flag: 1|Color shadow: #20A020|Shadow effect: soft-light|Extra flag: 1|Extra effect: Arc 120"
"$R" --from-log "$line" -o again.png >again.txt 2>err.txt
status=$?
check "--from-log LINE exits 0 (got $status: $(cat err.txt))" [ "$status" = 0 ]
check "--from-log gives the same image size" [ "$(size_of again.png)" = "$(size_of first.png)" ]
check "--from-log gives the same image" same_image again.png first.png
check "--from-log gives the same report" [ "$(sed -n 1,8p again.txt)" = "$(sed -n 1,8p first.txt)" ]
"$R" --from-log "$line" --size 800x800 -o big.png >/dev/null
bw=$(size_of big.png); bw=${bw%x*}; fw=$(size_of first.png); fw=${fw%x*}
check "an option overrides the line's value" [ "$bw" -gt "$fw" ]
"$R" --from-log "$line" --no-extra --size 300x150 -o noarc.png >/dev/null
check "--no-extra overrides the line's Extra flag" differ noarc.png first.png
"$R" --from-log "$line" -o outdir >/dev/null
check "-o DIR takes the logged file name" same_image outdir/tazra_250203-090507.png first.png

# a batch: good lines, a blank one, a broken one
mkdir batch
{
  echo "$line"
  echo "tazra_240131-142530.png|Requested size: 200x100 (Image size: 1 x 1)|Text: Second|Font: DejaVu Sans|Color base: #000000|3d flag: 0|Color 3d: #000000|Light: ←|Shadow flag: 1|Color shadow: #000000|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left"
  echo
  echo "tazra_240131-142531.png|Requested size: 20x10 (Image size: 1 x 1)|Text: Third|Font: DejaVu Sans|Color base: #000000|3d flag: 0|Color 3d: #000000|Light: ←|Shadow flag: 1|Color shadow: #000000|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left"
} >log.txt
"$R" --from-log - -o batch <log.txt >batch.txt 2>err.txt
status=$?
check "a batch with a bad line exits 2 (got $status)" [ "$status" = 2 ]
check "the bad line is named by its number" grep -q "line 4: .*20x10" err.txt
check "the first line's logo is there" same_image batch/tazra_250203-090507.png first.png
check "the second line's logo is there" [ -n "$(size_of batch/tazra_240131-142530.png)" ]
check "the bad line wrote nothing" [ ! -e batch/tazra_240131-142531.png ]
check "one report per logo" [ "$(grep -c '^GTK font name:' batch.txt)" = 2 ]
"$R" --from-log - -o batch --size 800x800 <log.txt >/dev/null 2>&1
bw=$(size_of batch/tazra_240131-142530.png); bw=${bw%x*}
check "options override every line of a batch" [ "$bw" -gt 300 ]
"$R" --from-log - -o nowhere </dev/null >/dev/null 2>err.txt
check "a batch into a missing directory exits 2" [ $? = 2 ]
"$R" --from-log - -o batch </dev/null >/dev/null 2>err.txt
check "an empty batch is an error" [ $? = 2 ]
check "the batches leave no stage directory" no_stage_left

# ---- stopped half-way: the stage directory goes all the same -------------
"$R" --extra Neon -o stopped.png Tazra >/dev/null 2>&1 &
pid=$!
# once its stage directory is there (60 s at most)
for ((i = 0; i < 6000; i++)); do
  [ -n "$(ls -A "$TMPDIR")" ] && break
  sleep 0.01
done
check "the stopped run made its stage directory" [ -n "$(ls -A "$TMPDIR")" ]
kill -TERM "$pid"
wait "$pid"
status=$?
check "SIGTERM ends tazra-render by the signal (got $status)" [ "$status" = 143 ]
check "SIGTERM leaves no stage directory" no_stage_left
check "SIGTERM writes no logo" [ ! -e stopped.png ]

echo "tazra-render: $passed passed, $failed failed"
[ "$failed" = 0 ]
