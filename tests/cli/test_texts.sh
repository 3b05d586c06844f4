#!/bin/bash
# test_texts.sh TAZRA_RENDER - a logo that would not show the user's text
# is not written: texts too long for the size, blanks only (of any kind:
# the ideographic space, no-break and zero-width spaces), a family that
# is not installed, characters that no installed font has. Each exits 1
# with one line of the real reason (ImageMagick's own words where it gave
# them) and leaves no file, where the window shows "Bad Font?". Values from outside are shown safely in every message:
# control characters escaped, long values cut.
set -u
source "$(dirname "$0")/cli_lib.sh"

long500=$(printf 'a%.0s' {1..500})
long10k=$(printf 'Tazra %.0s' {1..1667})
long10k=${long10k:0:10000}
# a code point of the private use plane, which no font has
nowhere=$(printf '\U0010FFFD')
# a script that the default family lacks and another installed family has
other=$(fc-list ':charset=4f60' file | head -1)

# each row: a name, the arguments, then the text the one line must hold
cases=(
  "500 characters|$long500|the text is too long for 400 x 250: its letters would be less than a pixel high"
  "10,000 characters|$long10k|the text is too long for 400 x 250: "
  "300 W's at 800x48|--size 800x48 $(printf 'W%.0s' {1..300})|the text is too long for 800 x 48: its letters would be 2 pixels high"
  "blanks only|    |the text is blanks only"
  "tabs and blanks|$(printf ' \t ')|the text is blanks only"
  "a character no font has|Tazra $nowhere|DejaVu Sans draws nothing for “$nowhere” (U+10FFFD)"
  "the ideographic space|$(printf '\u3000')|the text is blanks only"
  "a zero-width space|$(printf '\u200b')|the text is blanks only"
  "two no-break spaces|$(printf '\u00a0\u00a0')|the text is blanks only"
  "a byte-order mark and a word joiner|$(printf '\ufeff\u2060')|the text is blanks only"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name text reason <<<"$row"
  options=()
  if [[ $text == --size\ * ]]; then
    read -r _ size text <<<"$text"
    options=(--size "$size")
  fi
  rm -f out.png

  "$R" "${options[@]}" -o out.png -- "$text" >/dev/null 2>err.txt
  expect_eq "$name: exit 1" $? 1
  expect_true "$name: the reason ($(head -c 300 err.txt))" grep -qF -- "$reason" err.txt
  expect_eq "$name: one line" "$(wc -l <err.txt)" 1
  expect_true "$name: no file" test ! -e out.png
  expect_true "$name: no \"Bad Font?\" excuse" bash -c '! grep -q "Bad Font" err.txt'
done

# a convert that answers the base image with 3,000 random bytes: none of
# them reaches standard error or the report as it is (only printable
# UTF-8 and the newlines of the lines), and the reason quotes its words.
# No NUL byte among them: what a command says is text up to its first NUL,
# and one at the start (1 run in 256) would leave no words to quote.
mkdir -p noisy
head -c 4000 /dev/urandom | tr -d '\000' | head -c 3000 >noisy/bytes
cat >noisy/convert <<END
#!/bin/sh
case "\$*" in *label:*) cat '$work/noisy/bytes' >&2; exit 1 ;; esac
exec /usr/bin/convert "\$@"
END
chmod +x noisy/convert
PATH=$work/noisy:$PATH "$R" -o out.png Tazra >noisy.out 2>noisy.err
expect_eq "random bytes from convert: exit 1" $? 1
clean() { LC_ALL=C.UTF-8 iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1 && ! LC_ALL=C grep -qP '[\x00-\x09\x0b-\x1f\x7f]' "$1"; }
expect_true "random bytes from convert: standard error is printable UTF-8 ($(head -c 200 noisy.err))" clean noisy.err
expect_true "random bytes from convert: so is the report" clean noisy.out
expect_eq "random bytes from convert: one line" "$(wc -l <noisy.err)" 1
expect_true "random bytes from convert: the reason quotes what it said, escaped" grep -q '\\x' noisy.err
expect_true "random bytes from convert: no file" test ! -e out.png

# characters the family lacks are drawn from a font fontconfig falls back
# to, as the window's preview draws them: the logo is made
if [ -n "$other" ]; then
  rm -f out.png
  "$R" -o out.png -- "Tazra 你好" >/dev/null 2>err.txt
  status=$?
  expect_eq "a character the family lacks, another font has: exit 0 ($(head -c 300 err.txt))" "$status" 0
  expect_true "a character the family lacks, another font has: the logo is written" test -s out.png
  rm -f out.png
fi

# the words quoted for 10,000 characters, where ImageMagick gives some
# instead of a point size, are its own for that text: "width or height
# exceeds limit" on ImageMagick 6
"$R" -o out.png -- "$long10k" >/dev/null 2>err.txt
quoted=$(sed -n 's/.*ImageMagick says "\(.*\)"$/\1/p' err.txt)
"$R" -o out.png -- "$long10k" >report.txt 2>/dev/null
im_font=$(sed -n 's/^IM font name: *//p' report.txt)
im_said=$(convert -depth 32 -interline-spacing -25 -background none -fill '#000000' -font "$im_font" \
  -size 400x250 "label:$long10k" -trim PNG64:direct.png 2>&1)
rm -f direct.png
expect_true "10,000 characters: the quoted words ($quoted) are what convert itself says" \
  bash -c '[ -z "$1" ] || case "$2" in *"$1"*) true ;; *) false ;; esac' sh "$quoted" "$im_said"
rm -f out.png

"$R" -o out.png --font "Comic Sans" Tazra >/dev/null 2>err.txt
expect_eq "an unknown family: exit 1" $? 1
expect_true "an unknown family: named as not installed ($(cat err.txt))" \
  grep -qF "the font family 'Comic Sans' is not installed" err.txt
expect_true "an unknown family: no file" test ! -e out.png

"$R" -o out.png --font "  DejaVu Serif  " Tazra >report.txt 2>err.txt
status=$?
expect_eq "blanks around --font are trimmed: exit 0 ($(cat err.txt))" "$status" 0
expect_eq "blanks around --font are trimmed: the family" "$(sed -n 3p report.txt)" "GTK font name:  DejaVu Serif"
rm -f out.png

# ---- outside values in messages ------------------------------------------------
esc=$(printf '\033')
"$R" -o out.png --font "$(printf 'Evil\033]0;owned\007\nFont')" Tazra >/dev/null 2>err.txt
expect_eq "a font name with control characters: exit 1" $? 1
expect_true "control characters are escaped ($(cat err.txt))" grep -qF 'Evil\x1B]0;owned\x07\nFont' err.txt
expect_true "no escape character reaches the terminal" bash -c "! grep -q \"$esc\" err.txt"

# one argument holds at most 128 KiB; the 5 MB name comes in a log line
wide=$(head -c 100000 /dev/zero | tr '\0' F)
"$R" -o out.png --font "$wide" Tazra >/dev/null 2>err.txt
expect_eq "a 100 KB font name: exit 1" $? 1
expect_true "a 100 KB font name is cut in the message ($(wc -c <err.txt) bytes)" [ "$(wc -c <err.txt)" -lt 1000 ]
expect_true "the cut tells the full length" grep -qF '(100000 bytes in all)' err.txt
{
  printf 'big.png|Requested size: 400x250 (Image size: 1 x 1)|Text: Tazra|Font: '
  head -c 5000000 /dev/zero | tr '\0' F
  printf '|Color base: #000000|3d flag: 0|Color 3d: #000000|Light: ←|Shadow flag: 0|Color shadow: #000000'
  printf '|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left\n'
} >huge.log
"$R" --from-log - -o . <huge.log >/dev/null 2>err.txt
expect_eq "a 5 MB font name in a log line: exit 1" $? 1
expect_true "a 5 MB font name is cut ($(wc -c <err.txt) bytes)" [ "$(wc -c <err.txt)" -lt 1000 ]
expect_true "its line is named" grep -q '^tazra-render: line 1: the font family' err.txt
expect_true "no file for it" test ! -e big.png

head -c 3000 /dev/urandom >noise.bin
printf '\n' >>noise.bin
"$R" --from-log - -o . <noise.bin >/dev/null 2>err.txt
expect_eq "random bytes as log lines: exit 2" $? 2
expect_true "random bytes: every error line names its line" bash -c '! grep -qv "^tazra-render: line [0-9]*: " err.txt'
expect_true "random bytes: no control character reaches the terminal" \
  bash -c "! LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' <err.txt)"
expect_true "random bytes: nothing but UTF-8 reaches the terminal" iconv -f UTF-8 -t UTF-8 err.txt -o /dev/null

# ---- a stage that fails is the failure of the logo ------------------------------
# tazra-render shows no logo without the stage: the line names the stage
# and its cause, no logo is "shown without it", and nothing is written
refusing_convert noshade -shade 120x30
rm -f out.png
PATH=$work/noshade:$PATH "$R" -o out.png Tazra >/dev/null 2>err.txt
expect_eq "-shade refused: exit 1" $? 1
expect_eq "-shade refused: the 3D effect failed, with ImageMagick's words" "$(cat err.txt)" \
  "tazra-render: the 3D effect failed: ImageMagick says \"unrecognized option value\""
expect_true "-shade refused: no file" test ! -e out.png
# a runtime directory on a file system with 40 KiB left: the base image
# fits, the 3D stage does not (as root, in a mount namespace of its own)
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
  mkdir -p small
  unshare --mount --propagation private bash -c '
    mount -t tmpfs -o size=1m,mode=700 tazra-texts-small small || exit 3
    dd if=/dev/zero of=small/filler bs=4k 2>/dev/null
    truncate -s -40k small/filler
    XDG_RUNTIME_DIR=$PWD/small "$1" -o out.png Tazra >/dev/null 2>err.txt
    echo $? >status.txt' sh "$R"
  expect_eq "a full runtime directory: exit 1" "$(cat status.txt)" 1
  full_said() { [[ $(cat err.txt) =~ ^tazra-render:\ the\ 3D\ effect\ failed:\ no\ space\ left\ in\ $work/small/tazra-render-[^\ ]+$ ]]; }
  expect_true "a full runtime directory: the 3D effect failed for want of space ($(cat err.txt))" full_said
  expect_true "a full runtime directory: no file" test ! -e out.png
  # no room at all: the base image itself
  unshare --mount --propagation private bash -c '
    mount -t tmpfs -o size=1m,mode=700 tazra-texts-small small || exit 3
    dd if=/dev/zero of=small/filler bs=4k 2>/dev/null
    XDG_RUNTIME_DIR=$PWD/small "$1" -o out.png Tazra >/dev/null 2>err.txt
    echo $? >status.txt' sh "$R"
  expect_eq "a runtime directory with no room: exit 1" "$(cat status.txt)" 1
  base_said() { [[ $(cat err.txt) =~ ^tazra-render:\ no\ new\ logo:\ ImageMagick\ could\ not\ write\ the\ base\ text\ image:\ no\ space\ left\ in\ $work/small/tazra-render-[^\ ]+$ ]]; }
  expect_true "a runtime directory with no room: the base image names it ($(cat err.txt))" base_said
  expect_true "a runtime directory with no room: no file" test ! -e out.png
else
  echo "skip a full runtime directory: needs root and a mount namespace"
fi

expect_true "no work directory is left" no_work_left
finish
