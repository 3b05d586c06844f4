#!/bin/bash
# test_fonts.sh SOURCE_DIR TAZRA_RENDER - the logo draws what the preview
# draws, through tazra-render and the real fontconfig and ImageMagick:
# - for every family of the font list and the three generic names, the
#   ImageMagick font the report names draws from the file fontconfig gives
#   the family in its regular style (or, where ImageMagick lists no font of
#   that file, from a copy of the same face: its PostScript name);
# - texts of other scripts (right to left, joined letters, characters the
#   face lacks) show as many glyph shapes as a pango: drawing of the same
#   text and family, and equal it; label: alone would show fewer;
# - Latin texts give the very pixels of the label: command;
# - characters no installed font has are named, and no logo is written
#   without them; the list's header row is no font;
# - a family name means the family fontconfig matches, case and blanks
#   aside, in an option and in a log line, named as the list spells it.
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/scripts.sh"
. "$1/tests/lib/fonts/fonts.sh"
R=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/tazra-fonts-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

im_font_of() { sed -n 's/^IM font name:   //p' "$1"; }
# glyph_file IM_FONT: the file ImageMagick lists for one of its fonts
glyph_file() {
  convert -list font | awk -v f="$1" '$1 == "Font:" { on = $2 == f } on && $1 == "glyphs:" { print $2; exit }'
}
# fontconfig's file for a family in its regular style
fc_file() { fc-match -f '%{file}' "$(printf '%s' "$1" | sed 's/[-:,\\]/\\&/g'):style=Regular"; }
listed_files=$(convert -list font | awk '$1 == "glyphs:" { print $2 }')
face_of() { fc-query -i 0 -f '%{postscriptname}' "$1" 2>/dev/null; }
base() { "$R" --no-3d --no-shadow "$@"; }
same_image() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

# ---- the face: a table over the font list ----------------------------------
families=$( (fc-list : family | cut -d',' -f1 | sed 's/\\-/-/g' | sort -u | grep -v '^$'; printf 'Monospace\nSans\nSerif\n'))
echo "family | ImageMagick font | its glyph file | fontconfig's file"
while IFS= read -r family; do
  base --font "$family" -o face.png Tazra >report.txt 2>&1
  im=$(im_font_of report.txt)
  got=$(glyph_file "$im")
  want=$(fc_file "$family")
  if grep -q -x -F -- "$want" <<<"$listed_files"; then
    echo "$family | $im | $got | $want"
    expect_eq "$family: the ImageMagick font draws fontconfig's file" "$got" "$want"
  else
    echo "$family | $im | $got | $want (listed by ImageMagick under no name; face $(face_of "$want"))"
    expect_eq "$family: the ImageMagick font draws fontconfig's face" "$(face_of "$got")" "$(face_of "$want")"
  fi
done <<<"$families"
base --font "DejaVu Sans" -o face.png Tazra >report.txt 2>&1
expect_eq "DejaVu Sans is drawn from DejaVuSans.ttf" "$(basename "$(glyph_file "$(im_font_of report.txt)")")" DejaVuSans.ttf
"$R" -o default.png Tazra >report.txt 2>&1
expect_eq "tazra-render's default family is drawn upright" "$(im_font_of report.txt)" DejaVu-Sans

# ---- Latin texts: the label: command's pixels ----------------------------------
for text in Tazra "Hello, World!" "Ça coûte 5 € – naïve"; do
  base --color '#3272C0' -o latin.png "$text" >report.txt 2>&1
  convert -depth 32 -interline-spacing -25 -background none -fill '#3272C0' -font "$(im_font_of report.txt)" \
    -size 400x250 "$(reader_text label "$text")" -trim label.png
  expect_eq "\"$text\": the pixels of the label: command" \
    "$(compare -metric AE latin.png label.png null: 2>&1)/$(identify -format '%wx%h' latin.png)" \
    "0/$(identify -format '%wx%h' label.png)"
done

# ---- other scripts: what pango: draws --------------------------------------
while IFS='|' read -r case family text; do
  if ! family_installed "$family"; then
    skip "$case: needs the family $family"
    continue
  fi
  if ! text_drawable "$text"; then
    skip "$case: needs a font with$missing_chars"
    continue
  fi
  base --font "$family" --color '#102030' -o script.png "$text" >report.txt 2>err.txt
  expect_eq "$case: made, nothing on standard error" "$?/$(cat err.txt)" "0/" || cat report.txt
  pango_drawing "$text" "$family" '#102030' 400x250 pango.png
  shapes=$(shape_count script.png)
  expect_eq "$case: as many glyph shapes as the pango: drawing" "$shapes" "$(shape_count pango.png)"
  expect_eq "$case: the pango: drawing itself" \
    "$(compare -metric AE script.png pango.png null: 2>&1)/$(identify -format '%wx%h' script.png)" \
    "0/$(identify -format '%wx%h' pango.png)"
  convert -background none -fill '#102030' -font "$(im_font_of report.txt)" -size 400x250 \
    "$(reader_text label "$text")" -trim label.png 2>/dev/null
  echo "     ($case: $shapes shapes; label: alone draws $(shape_count label.png))"
done <<'EOF_TEXTS'
four scripts|DejaVu Sans|مرحبا שלום Ελληνικά 你好
Hebrew only|DejaVu Sans|שלום עולם
Arabic only|DejaVu Sans|مرحبا بالعالم
Arabic in an Arabic face|KacstOne|مرحبا
Chinese in a Latin face|DejaVu Serif|你好 Tazra
markup and escapes stay text|DejaVu Sans|<b>שלום</b> &amp; %w \n
EOF_TEXTS
# the check above must be able to fail: label: loses the Chinese and the
# joined Arabic letters
if text_drawable "مرحبا שלום Ελληνικά 你好"; then
  base --font "DejaVu Sans" -o four.png "مرحبا שלום Ελληνικά 你好" >report.txt 2>&1
  convert -background none -fill black -font DejaVu-Sans -size 400x250 "label:مرحبا שלום Ελληνικά 你好" -trim label.png
  expect_true "label: alone would show fewer shapes" [ "$(shape_count label.png)" -lt "$(shape_count four.png)" ]
else
  skip "label: alone would show fewer shapes: needs a font with$missing_chars"
fi

# with the effects: the same size fitting, 3D and shadow on the pango: text
if text_drawable "שלום 你好"; then
  "$R" --size 300x100 -o effects.png "שלום 你好" >report.txt 2>&1
  expect_eq "effects on a pango: text: made" "$?" 0
  read -r ew eh <<<"$(identify -format '%w %h' effects.png)"
  expect_true "effects on a pango: text: the fitted text keeps within the size, with the shadow's margin" \
    [ "$ew" -le 320 ] && [ "$eh" -le 120 ] && [ "$ew" -ge 200 ]
else
  skip "effects on a pango: text: needs a font with$missing_chars"
fi

# ---- characters no font has; the header row ----------------------------------
if [ -z "$(fc-list ':charset=13000' file)" ]; then
  base -o missing.png "a 𓀀 b" >report.txt 2>err.txt
  expect_eq "a character no font has: no logo, and the character named" \
    "$?/$(cat err.txt)/$(test -e missing.png && echo made)" \
    "1/tazra-render: DejaVu Sans draws nothing for “𓀀” (U+13000)/"
else
  skip "a character no font has: an installed font has U+13000"
fi
# ---- a pango: convert that dies at its exit, or fails ----------------------
# On a busy machine a convert that drew through pango: is now and then
# killed by SIGABRT at its exit, after it wrote its files: what it kept in
# its standard output for info: is lost then, what it wrote and closed stands.
real_convert=$(command -v convert)
mkdir -p aborting failing
cat >aborting/convert <<EOF_CONVERT
#!/bin/sh
case "\$*" in *pango:*) ;; *) exec "$real_convert" "\$@" ;; esac
for last; do :; done
if [ "\$last" = info: ]; then "$real_convert" "\$@" >/dev/null; else "$real_convert" "\$@"; fi
kill -ABRT \$\$
EOF_CONVERT
cat >failing/convert <<EOF_CONVERT
#!/bin/sh
case "\$*" in *pango:*) echo "convert: no decode delegate for this image format PANGO" >&2; exit 1 ;; esac
exec "$real_convert" "\$@"
EOF_CONVERT
chmod +x aborting/convert failing/convert
text="مرحبا بالعالم"
pango_drawing "$text" "DejaVu Sans" '#102030' 400x250 pango.png
PATH=$work/aborting:$PATH base --font "DejaVu Sans" --color '#102030' -o aborted.png "$text" >report.txt 2>err.txt
expect_eq "convert aborted at its exit: the logo is made, nothing on standard error" "$?/$(cat err.txt)" "0/" ||
  cat report.txt
expect_eq "convert aborted at its exit: the logo is the pango: drawing" \
  "$(compare -metric AE aborted.png pango.png null: 2>&1)/$(identify -format '%wx%h' aborted.png)" \
  "0/$(identify -format '%wx%h' pango.png)"
expect_true "convert aborted at its exit: the console says how it ended" grep -q '^PANGO: .*(convert exited 134)$' report.txt
PATH=$work/failing:$PATH base --font "DejaVu Sans" -o failed.png "$text" >report.txt 2>err.txt
expect_eq "pango: fails: no logo, and why" "$?/$(cat err.txt)/$(test -e failed.png && echo made)" \
  "1/tazra-render: the text is drawn without shaping or fallback fonts: ImageMagick's pango: reader drew nothing/"
expect_eq "pango: fails: the console shows what convert said" "$(grep '^PANGO:' report.txt)" \
  "PANGO:          measuring the text: convert: no decode delegate for this image format PANGO (convert exited 1)"

# ---- a coverage fontconfig could not read once is asked for again ---------
# A batch in one process (--jobs 1) of two logos of a text DejaVu Sans lacks
# characters of; fontconfig fails the first time it is asked for the face
# and its characters. The second logo is drawn as a run of its own draws it
# (with a fallback face), not as if the face had every character.
mkdir once
cat >once/fc-match <<EOF_QUERY
#!/bin/sh
case "\$*" in *charset*)
  if [ ! -e "$work/charset-failed" ]; then : >"$work/charset-failed"; exit 1; fi ;;
esac
exec "$(command -v fc-match)" "\$@"
EOF_QUERY
chmod +x once/fc-match
cjk="汉字 Tazra"
if text_drawable "$cjk"; then
  cjk_line() {
    printf '%s|Requested size: 400x120 (Image size: 1 x 1)|Text: %s|Font: DejaVu Sans|Color base: #102030' "$1" "$cjk"
    printf '|3d flag: 0|Color 3d: #000000|Light: ←|Shadow flag: 0|Color shadow: #000000|Shadow effect: atop'
    printf '|Extra flag: 0|Extra effect: Shade Left\n'
  }
  mkdir cjk-out
  { cjk_line first.png; cjk_line second.png; } >cjk.log
  PATH=$work/once:$PATH "$R" --from-log - --jobs 1 -o cjk-out <cjk.log >cjk-report.txt 2>&1
  expect_true "the face query failed once" test -e charset-failed
  cjk_line alone.png | "$R" --from-log - -o cjk-out >/dev/null 2>&1
  for made in first second; do
    expect_eq "after a failed face query, the $made logo is drawn as a run of its own draws it" \
      "$(compare -metric AE cjk-out/$made.png cjk-out/alone.png null: 2>&1)" 0
  done
  expect_eq "a failed face query does not leave the name rule's face for the run" \
    "$(grep -c '^IM font name:   DejaVu-Sans$' cjk-report.txt)" 2
else
  skip "a coverage asked for again: needs a font with$missing_chars"
fi

# ---- the font cache: asked again whenever the fonts may have changed --------
# convert and fc-match stand-ins that count the font listings and face
# queries, then run the real ones. Each row changes one thing, runs a logo
# and says whether the program asked ImageMagick and fontconfig again; the
# logo equals one made without any cache.
mkdir -p cache-home/.fonts
counting_stand_ins counting "$work"
cached() {
  rm -f asked-convert asked-fc-match
  PATH=$work/counting:$PATH HOME=$work/cache-home XDG_CACHE_HOME=$work/cache-home/.cache \
    base --font "DejaVu Serif" -o cached.png Tazra >/dev/null 2>&1
  echo "$(cat asked-convert 2>/dev/null | wc -l)/$(cat asked-fc-match 2>/dev/null | wc -l)"
}
XDG_CACHE_HOME=$work/no-cache base --font "DejaVu Serif" -o uncached.png Tazra >/dev/null 2>&1
cache_file=cache-home/.cache/tazra/fonts
# own_conf: the configuration in force (the tests' own, or the system's)
# through a fonts.conf of the test's own in conf/ that includes it;
# restore_conf: the one in force before
own_conf() {
  saved_conf=${FONTCONFIG_FILE-}
  mkdir conf
  printf '<?xml version="1.0"?>\n<fontconfig>\n  <include>%s</include>\n</fontconfig>\n' \
    "${FONTCONFIG_FILE:-/etc/fonts/fonts.conf}" >conf/fonts.conf
  export FONTCONFIG_FILE=$work/conf/fonts.conf
}
restore_conf() { if [ -n "$saved_conf" ]; then export FONTCONFIG_FILE=$saved_conf; else unset FONTCONFIG_FILE; fi; }
while IFS='|' read -r what change want; do
  eval "$change"
  expect_eq "font cache: $what: listings/face queries" "$(cached)" "$want"
  expect_true "font cache: $what: the same logo" same_image cached.png uncached.png
done <<'ROWS'
the first start asks|:|1/1
nothing changed: nothing asked|:|0/0
a font file in ~/.fonts|cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf cache-home/.fonts/|1/1
the font file replaced, as a package upgrade does|cp cache-home/.fonts/DejaVuSans.ttf new.ttf; mv new.ttf cache-home/.fonts/DejaVuSans.ttf|1/1
a font directory added|mkdir cache-home/.fonts/more; cp /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf cache-home/.fonts/more/|1/1
a font in that directory removed|rm cache-home/.fonts/more/DejaVuSerif.ttf|1/1
ImageMagick's configuration changed|mkdir magick; export MAGICK_CONFIGURE_PATH=$work/magick|1/1
a type.xml added there|printf '<typemap>\n</typemap>\n' >magick/type.xml|1/1
that type.xml edited in place|printf '<!-- edited -->\n' >>magick/type.xml|1/1
a fonts.conf added under ~/.config/fontconfig|mkdir -p cache-home/.config/fontconfig; printf '<fontconfig>\n</fontconfig>\n' >cache-home/.config/fontconfig/fonts.conf|1/1
that fonts.conf edited in place|printf '<!-- edited -->\n' >>cache-home/.config/fontconfig/fonts.conf|1/1
fontconfig's caches written for another home's fonts: nothing asked|mkdir -p other/.fonts; cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf other/.fonts/; HOME=$work/other XDG_CACHE_HOME=$work/cache-home/.cache fc-cache >/dev/null 2>&1|0/0
the configuration through a file of its own|own_conf|1/1
files that are no configuration beside that file: nothing asked|: >conf/notes.txt; mkdir conf/cache; : >conf/cache/fonts|0/0
a configuration file added beside it|printf '<fontconfig>\n</fontconfig>\n' >conf/more.conf|1/1
that file edited in place|printf '<!-- edited -->\n' >>conf/fonts.conf|1/1
that file replaced by a new one renamed over it|cp conf/fonts.conf conf/new; mv conf/new conf/fonts.conf|1/1
the configuration as before|restore_conf|1/1
convert upgraded: a new file in its place|cp counting/convert new; mv new counting/convert|1/1
fontconfig's configuration changed|export FONTCONFIG_PATH=/etc/fonts|1/1
back to the same state: nothing asked|:|0/0
a cache file cut short|head -c 40 "$cache_file" >cut; mv cut "$cache_file"|1/1
a cache file of garbage|head -c 3000 /dev/urandom >"$cache_file"|1/1
ROWS
unset FONTCONFIG_PATH MAGICK_CONFIGURE_PATH

# No home at all (HOME unset, and a user the password database gives no
# existing home): no cache to keep, and nothing said about it; the logo is
# made all the same, and nothing lands in / .
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
  ! getent passwd 65534 | cut -d: -f6 | xargs test -d 2>/dev/null && [ ! -e /.cache ] &&
  setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$R" 2>/dev/null; then
  mkdir -m 777 homeless
  (cd homeless && env -u HOME -u XDG_CACHE_HOME setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$R" --no-3d --no-shadow --font "DejaVu Serif" -o homeless.png Tazra >report.txt 2>err.txt)
  expect_eq "no home: the logo is made, nothing on standard error" "$?/$(cat homeless/err.txt)" "0/"
  expect_true "no home: the very logo" same_image homeless/homeless.png uncached.png
  expect_true "no home: no cache at /.cache" test ! -e /.cache
else
  echo "skip no home: needs root, setpriv and a user 65534 without a home directory who can run $R here"
fi

# ---- family names as fontconfig compares them ---------------------------------
# Case and blanks do not matter; the report, the printed commands and the
# logo are those of the family as the list spells it. A log line's Font
# field is read the same way, alone and in a batch. Sans is a generic name
# of the list, matched the same way.
base --font "DejaVu Sans" -o spelled.png Tazra >spelled.txt 2>&1
base --font "DejaVu Sans" --print-commands -o cmds.png Tazra >spelled-cmds.txt 2>&1
while IFS='|' read -r given listed; do
  base --font "$given" -o given.png Tazra >report.txt 2>err.txt
  expect_eq "--font \"$given\": made, the report naming $listed" \
    "$?/$(cat err.txt)/$(sed -n 's/^GTK font name:  //p' report.txt)" "0//$listed"
  if [ "$listed" = "DejaVu Sans" ]; then
    expect_true "--font \"$given\": the very logo of \"DejaVu Sans\"" same_image given.png spelled.png
    base --font "$given" --print-commands -o cmds.png Tazra >cmds.txt 2>&1
    expect_eq "--font \"$given\" --print-commands: the commands of \"DejaVu Sans\"" \
      "$(cat cmds.txt)" "$(cat spelled-cmds.txt)"
  fi
done <<'EOF_NAMES'
dejavu sans|DejaVu Sans
DEJAVU SANS|DejaVu Sans
DejaVuSans|DejaVu Sans
  dejavu   sans  |DejaVu Sans
dejavu serif|DejaVu Serif
sans|Sans
EOF_NAMES
base --font "dejavu sans x" -o none.png Tazra >report.txt 2>err.txt
expect_eq "a name no family folds to: not installed, named as given" "$?/$(cat err.txt)" \
  "1/tazra-render: the font family 'dejavu sans x' is not installed (tazra-render --list-fonts lists the families)"
log_line() {
  printf '%s|Requested size: 400x250 (Image size: 1 x 1)|Text: Tazra|Font: %s|Color base: #000000' "$1" "$2"
  printf '|3d flag: 0|Color 3d: #000000|Light: ←|Shadow flag: 0|Color shadow: #000000|Shadow effect: atop'
  printf '|Extra flag: 0|Extra effect: Shade Left\n'
}
"$R" --from-log "$(log_line one.png "dejavu SANS")" -o logged.png >report.txt 2>err.txt
expect_eq "a log line's \"Font: dejavu SANS\": made, the report naming DejaVu Sans" \
  "$?/$(cat err.txt)/$(sed -n 's/^GTK font name:  //p' report.txt)" "0//DejaVu Sans"
expect_true "... the very logo of DejaVu Sans" same_image logged.png spelled.png
mkdir -p batch-out
{ log_line one.png "dejavu sans"; log_line two.png "DejaVu Sans"; log_line three.png "DEJAVU  SANS"; } |
  "$R" --from-log - -o batch-out/ >report.txt 2>err.txt
expect_eq "a batch of the three spellings: made, each report naming DejaVu Sans" \
  "$?/$(cat err.txt)/$(sed -n 's/^GTK font name:  //p' report.txt | sort | uniq -c | tr -s ' ')" "0// 3 DejaVu Sans"
for made in one two three; do
  expect_true "... $made.png is the very logo of DejaVu Sans" same_image batch-out/$made.png spelled.png
done

base --font "> Generic Font Names <" -o header.png Tazra >report.txt 2>err.txt
expect_eq "the header row: no logo, and why" "$?/$(cat err.txt)/$(test -e header.png && echo made)" \
  "1/tazra-render: no font is picked: the list's header row is no font/"
finish
