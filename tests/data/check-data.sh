#!/bin/bash
# check-data.sh ROOT - checks the data files that Tazra reads at run time
# (ROOT/data/...) for what the program relies on: the two PNGs have alpha,
# a transparent background and fit their places; the busy GIF is animated,
# loops forever and fits the image area; the three MP3s are mono 44.1 kHz
# MPEG audio that decodes, is short, audible and not clipped. Prints one
# line per failed check and "N passed, N failed" at the end; exits 1 when
# any check failed.
#
# Uses identify, convert, file and mpg123. The distribution's own
# /usr/bin/convert is preferred to whatever else is on PATH.
set -uo pipefail

root=${1:?usage: check-data.sh ROOT}
data=$root/data
passed=0
failed=0

if [ -x /usr/bin/convert ]; then C=/usr/bin/convert; else C=convert; fi
if [ -x /usr/bin/identify ]; then ID=/usr/bin/identify; else ID=identify; fi

ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAIL: $*"; }

# check NAME CONDITION MESSAGE - counts CONDITION (an awk expression) as a
# pass or a failure.
check() {
  if awk "BEGIN { exit !($2) }"; then ok; else bad "$1: $3"; fi
}

# present NAME MAXBYTES - the file exists, is not empty and is no larger
# than MAXBYTES. Returns 1 when the file is unusable, so its other checks
# are skipped.
present() {
  local f=$data/$1 size
  if [ ! -f "$f" ]; then bad "$1: missing"; return 1; fi
  size=$(wc -c < "$f")
  if [ "$size" -eq 0 ]; then bad "$1: empty"; return 1; fi
  check "$1" "$size <= $2" "$size bytes, more than $2"
}

# png NAME MAXW MAXH SQUARE - a PNG with an alpha channel, at most MAXW x
# MAXH (and square when SQUARE is 1), transparent in the top left corner,
# with a visible part covering at least a tenth of it and some of it in the
# program's blue.
png() {
  local f=$data/$1 info fmt w h alpha corner cover blue
  present "$1" 100000 || return 0
  if ! info=$("$ID" -format '%m %w %h %A\n' "$f" 2>/dev/null); then
    bad "$1: identify cannot read it"; return 0
  fi
  read -r fmt w h alpha <<< "$(head -n 1 <<< "$info")"
  [ "$fmt" = PNG ] && ok || bad "$1: is $fmt, not PNG"
  case $alpha in True|Blend) ok ;; *) bad "$1: has no alpha channel" ;; esac
  check "$1" "$w <= $2 && $h <= $3 && $w > 0 && $h > 0" "${w}x$h does not fit $2x$3"
  [ "$4" = 1 ] && check "$1" "$w == $h" "${w}x$h is not square"
  # Alpha of the corner, share of mostly opaque pixels, share of pixels
  # near the blue among them.
  corner=$("$C" "$f" -alpha extract -format '%[fx:p{0,0}]' info: 2>/dev/null)
  cover=$("$C" "$f" -alpha extract -threshold 50% -format '%[fx:mean]' info: 2>/dev/null)
  blue=$("$C" "$f" -alpha off -fuzz 12% -fill black +opaque '#3272C0' \
    -fill white -opaque '#3272C0' -format '%[fx:mean]' info: 2>/dev/null)
  check "$1" "${corner:-1} == 0" "background is not transparent (corner alpha ${corner:-?})"
  check "$1" "${cover:-0} >= 0.1" "too little is visible (opaque share ${cover:-?})"
  check "$1" "${blue:-0} >= 0.02" "has almost none of the blue #3272C0 (share ${blue:-?})"
}

# gif NAME MAXW MAXH - an animated GIF of more than one frame whose canvas
# and every frame fit MAXW x MAXH, with a short nonzero delay on every
# frame, looping forever, and whose frames are not all the same picture.
gif() {
  local f=$data/$1 info frames looks loops
  present "$1" 100000 || return 0
  if ! info=$("$ID" -format '%m %W %H %w %h %X %Y %T\n' "$f" 2>/dev/null); then
    bad "$1: identify cannot read it"; return 0
  fi
  frames=$(wc -l <<< "$info")
  check "$1" "$frames > 1" "has $frames frame, not an animation"
  awk -v name="$1" -v mw="$2" -v mh="$3" '
    $1 != "GIF" { print "FAIL: " name ": frame " NR " is " $1 ", not GIF"; bad++ }
    $2 > mw || $3 > mh { print "FAIL: " name ": canvas " $2 "x" $3 " does not fit " mw "x" mh; bad++ }
    $4 + $6 > $2 || $5 + $7 > $3 { print "FAIL: " name ": frame " NR " reaches outside the canvas"; bad++ }
    $8 < 2 || $8 > 20 { print "FAIL: " name ": frame " NR " delay " $8 " cs is not between 2 and 20"; bad++ }
    END { exit bad > 0 }' <<< "$info" && ok || failed=$((failed + 1))
  # Count of different pictures once every frame is drawn over the last.
  looks=$("$C" "$f" -coalesce -format '%#\n' info: 2>/dev/null | sort -u | wc -l)
  check "$1" "$looks > 1" "every frame shows the same picture"
  loops=$("$ID" -verbose "$f" 2>/dev/null | awk '/Iterations:/ { print $2; exit }')
  check "$1" "\"${loops:-none}\" == \"0\"" "does not loop forever (iterations ${loops:-not set})"
}

# mp3 NAME MAXSECONDS - MPEG layer III audio, mono, 44.1 kHz, that mpg123
# decodes without error; its length is above 0.05 s and at most MAXSECONDS,
# its peak above -30 dBFS (audible) and below full scale (not clipped).
mp3() {
  local f=$data/$1 kind stats seconds peak
  present "$1" 100000 || return 0
  kind=$(file -b "$f")
  case $kind in
    *"MPEG ADTS, layer III"*) ok ;;
    *) bad "$1: file says \"$kind\", not MPEG layer III audio"; return 0 ;;
  esac
  case $kind in *Monaural*) ok ;; *) bad "$1: not mono ($kind)" ;; esac
  case $kind in *"44.1 kHz"*) ok ;; *) bad "$1: not 44.1 kHz ($kind)" ;; esac
  if mpg123 -t -q "$f" 2>/dev/null; then ok; else bad "$1: mpg123 cannot decode it"; return 0; fi
  # Decoded as mono signed 16-bit samples at 44.1 kHz: count and peak.
  stats=$(mpg123 -q -m -r 44100 -e s16 -s "$f" 2>/dev/null | od -An -v -td2 -w2 |
    awk '{ v = $1 < 0 ? -$1 : $1; if (v > peak) peak = v; n++ }
         END { printf "%.3f %d\n", n / 44100, peak }')
  read -r seconds peak <<< "$stats"
  check "$1" "$seconds > 0.05 && $seconds <= $2" "lasts $seconds s, not within 0.05 to $2 s"
  check "$1" "$peak > 1036 && $peak < 32700" "peak sample $peak is silent or clipped"
}

png tazra.png 470 150 0
png logo.png 256 256 1
gif throbber.gif 470 150
mp3 open.mp3 0.99
mp3 shuffle.mp3 0.99
mp3 chime.mp3 1.6

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
