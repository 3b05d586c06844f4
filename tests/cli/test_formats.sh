#!/bin/bash
# test_formats.sh TAZRA_RENDER - the -o name's extension picks the format,
# through ImageMagick: .png as before; .webp lossless with its
# transparency and .tif/.tiff with the logo's very pixels; .gif with a
# transparency of one bit; .jpg/.jpeg flattened onto --background (white
# unless given). A name whose extension is no such format, --background
# without a JPEG, a sheet in another format, and a format whose coder this
# ImageMagick lacks (imitated with MAGICK_CODER_MODULE_PATH: the coders
# without WebP's) are refused with exit 2, one line that names what is
# allowed or missing, and no file.
set -u
source "$(dirname "$0")/cli_lib.sh"

"$R" -o logo.png Tazra >/dev/null 2>&1 || bad "the PNG logo"
convert -size "$(size_of logo.png)" xc:white logo.png -composite PNG48:on_white.png

# has_alpha FILE: yes when FILE has an alpha channel, else no (identify's
# %A says True or False on ImageMagick 6, the alpha trait on 7)
has_alpha() {
  case $(identify -format '%A' "$1") in
  True | Blend | Copy | Update) echo yes ;;
  *) echo no ;;
  esac
}

# each row: the output name, the format identify must read, how its pixels must compare
while IFS='|' read -r name format pixels; do
  rm -f "$name"
  "$R" -o "$name" Tazra >/dev/null 2>err.txt
  status=$?
  expect_eq "$name: exit 0 ($(cat err.txt))" "$status" 0
  expect_eq "$name: written as $format" "$(identify -format '%m' "$name" 2>&1)" "$format"
  expect_eq "$name: the logo's size" "$(size_of "$name")" "$(size_of logo.png)"
  case $pixels in
  same)
    expect_eq "$name: with its transparency" "$(has_alpha "$name")" yes
    expect_eq "$name: the logo's pixels, within one level of eight bits" \
      "$(compare -fuzz 0.4% -metric AE "$name" logo.png null: 2>&1)" 0
    ;;
  one-bit)
    expect_eq "$name: a transparency of one bit" "$(convert "$name" -alpha extract -format '%k' info:)" 2
    convert logo.png -alpha extract -threshold 50% PNG:alpha-png.png
    convert "$name" -alpha extract PNG:alpha-gif.png
    expect_true "$name: transparent where the logo is less than half opaque" same_image alpha-png.png alpha-gif.png
    ;;
  on-white)
    expect_eq "$name: no transparency" "$(has_alpha "$name")" no
    expect_true "$name: the logo on white (RMSE $(compare -metric RMSE "$name" on_white.png null: 2>&1))" \
      awk -v e="$(compare -metric RMSE "$name" on_white.png null: 2>&1 | sed 's/.*(\(.*\))/\1/')" 'BEGIN { exit !(e < 0.02) }'
    ;;
  esac
done <<'ROWS'
plain.png|PNG|same
logo.webp|WEBP|same
logo.tif|TIFF|same
LOGO.TIFF|TIFF|same
logo.gif|GIF|one-bit
logo.jpg|JPEG|on-white
logo.jpeg|JPEG|on-white
ROWS

"$R" --background '#3272C0' -o blue.jpg Tazra >/dev/null 2>err.txt
expect_eq "--background #3272C0: exit 0" $? 0
expect_true "--background #3272C0: the corner is that color" awk -v p="$(convert blue.jpg -format '%[fx:int(255*p{0,0}.r)] %[fx:int(255*p{0,0}.g)] %[fx:int(255*p{0,0}.b)]' info:)" \
  'BEGIN { split(p, c, " "); d = (c[1] - 50) ^ 2 + (c[2] - 114) ^ 2 + (c[3] - 192) ^ 2; exit !(d < 100) }'

# the refusals: exit 2, one line naming what is allowed or missing, no file
refused() { # NAME MESSAGE ARGUMENTS...
  local name=$1 message=$2
  shift 2
  rm -f out.* blue.png
  "$R" "$@" Tazra >/dev/null 2>err.txt
  expect_eq "$name: exit 2" $? 2
  expect_true "$name: says '$message' ($(cat err.txt))" grep -qF -- "$message" err.txt
  expect_eq "$name: one line" "$(wc -l <err.txt)" 1
  expect_eq "$name: no file" "$(ls out.* blue.png 2>/dev/null)" ""
}
refused "a name of no format" "give a name ending in one of .png, .webp, .tif, .tiff, .gif, .jpg, .jpeg" -o out.bmp
refused "--background without a JPEG" "--background goes with a JPEG logo" --background white -o blue.png
refused "a sheet in another format" "a sheet is written as a PNG" --sheet light -o out.jpg
coders=$(convert -list configure | awk '$1 == "CODER_PATH" { print $2 }')
if [ -d "$coders" ]; then
  mkdir without-webp
  for f in "$coders"/*; do
    case $(basename "$f") in webp.*) ;; *) ln -s "$f" without-webp/ ;; esac
  done
  MAGICK_CODER_MODULE_PATH=$work/without-webp refused "no WebP coder" \
    "this ImageMagick cannot write WEBP: its WEBP coder is missing" -o out.webp
  MAGICK_CODER_MODULE_PATH=$work/without-webp "$R" -o out.png Tazra >/dev/null 2>&1
  expect_eq "no WebP coder: a PNG is still made" $? 0
else
  bad "ImageMagick names its coder directory ($coders)"
fi

# the printed commands make the same file in that format
rm -rf pasted && mkdir pasted
"$R" --print-commands -o logo.webp Tazra >pasted/chain.sh
(cd pasted && sh chain.sh >/dev/null 2>&1)
expect_true "--print-commands -o logo.webp: the pasted commands write the same WebP" same_image pasted/logo.webp logo.webp

expect_true "no work directory is left" no_work_left
finish
