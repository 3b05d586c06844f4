#!/bin/bash
# test_pages.sh TAZRA_RENDER - every picture that Tazra writes has its page
# (the virtual canvas that PNG keeps in its oFFs and vpAg chunks) at its own
# size, at +0+0: the logo after each stage and each kind of extra effect
# (distortions, the Reflection's append, the overlay's composite), in each
# format, on standard output and from a save-log line; the contact sheet of
# each kind (the window's galleries show the same sheet); each icon and
# each frame of the .ico. A page of another size or place is what viewers
# crop to and what `convert -flatten` keeps (a sheet with the first row's
# page lost the rows below it).
set -u
source "$(dirname "$0")/cli_lib.sh"

# page_of FILE: "WxH" and "WxH+X+Y" of the size and page of each frame
page_of() { identify -format '%wx%h %Wx%H%X%Y\n' "$1" 2>&1; }

# Each row: what is written, the files it writes (blank-separated), then
# tazra-render's arguments, split at "^" (a log line holds "|"). A row's files are checked frame by frame.
log_line='/home/ann/tazra/tazra_261221-101532.png|Requested size: 600x200 (Image size: 430 x 208)|Text: Hello|Font: DejaVu Sans|Color base: #C03232|3d flag: 0|Color 3d: #000000|Light: ←|Shadow flag: 1|Color shadow: #20A020|Shadow effect: atop|Extra flag: 1|Extra effect: Arc 120'
cases=(
  "logo, the text alone^plain.png^--no-3d^--no-shadow^-o^plain.png^Tazra"
  "logo, 3D^3d.png^--no-shadow^-o^3d.png^Tazra"
  "logo, shadow^shadow.png^--no-3d^-o^shadow.png^Tazra"
  "logo, 3D and shadow^both.png^-o^both.png^Tazra"
  "logo, a shadow up-left (the offset before the trim)^upleft.png^--light^up-left^-o^upleft.png^Tazra"
  "logo, Arc 120^arc.png^--extra^Arc 120^-o^arc.png^Tazra"
  "logo, Taper (a perspective distortion)^taper.png^--extra^Taper^-o^taper.png^Tazra"
  "logo, Shepard^shepard.png^--extra^Shepard^--no-3d^-o^shepard.png^Tazra"
  "logo, Barrel 2^barrel.png^--extra^Barrel 2^-o^barrel.png^Tazra"
  "logo, Polar^polar.png^--extra^Polar^-o^polar.png^Tazra"
  "logo, Reflection^reflection.png^--extra^Reflection^-o^reflection.png^Tazra"
  "logo, Reflection, no shadow^reflection2.png^--extra^Reflection^--no-shadow^-o^reflection2.png^Tazra"
  "logo, Gaussian (an overlay)^gaussian.png^--extra^Gaussian^-o^gaussian.png^Tazra"
  "logo, Shade Left^shade.png^--extra^Shade Left^-o^shade.png^Tazra"
  "logo, a text drawn through pango:^pango.png^--font^DejaVu Sans^-o^pango.png^שלום"
  "logo as WebP^arc.webp^--extra^Arc 120^-o^arc.webp^Tazra"
  "logo as TIFF^arc.tif^--extra^Arc 120^-o^arc.tif^Tazra"
  "logo as GIF^arc.gif^--extra^Arc 120^-o^arc.gif^Tazra"
  "logo as JPEG^arc.jpg^--extra^Arc 120^-o^arc.jpg^Tazra"
  "logo from a save-log line^tazra_261221-101532.png^--from-log^$log_line^-o^./"
  "sheet of the effects^sheet-effects.png^--sheet^effects^--size^160x100^-o^sheet-effects.png^Tazra"
  "sheet of the compose methods, white^sheet-compose.png^--sheet^compose^--sheet-background^white^--size^160x100^-o^sheet-compose.png^Tazra"
  "sheet of the lights^sheet-light.png^--sheet^light^--size^160x100^-o^sheet-light.png^Tazra"
  "icons^icons/tazra-16.png icons/tazra-48.png icons/tazra-64.png icons/tazra-512.png icons/tazra.ico^--icons^16,48,64,512^-o^icons^T"
  "icons of a tall logo with Reflection^tall/tazra-32.png tall/tazra-256.png tall/tazra.ico^--icons^32,256^--extra^Reflection^-o^tall^T"
)
for row in "${cases[@]}"; do
  IFS='^' read -r -a f <<<"$row"
  what=${f[0]} files=${f[1]}
  "$R" "${f[@]:2}" >out.txt 2>err.txt
  status=$?
  expect_eq "$what: exit 0 and no error ($(head -n 1 err.txt))" "$status/$(cat err.txt)" "0/"
  for file in $files; do
    [ -s "$file" ] || { bad "$what: $file is written"; continue; }
    pages=$(page_of "$file")
    wrong=$(awk '{ if ($2 != $1 "+0+0") print }' <<<"$pages")
    if [ -z "$wrong" ]; then
      ok "$what: $file: its page is its size at +0+0 ($(echo $pages | cut -d' ' -f2))"
    else
      bad "$what: $file: its page is its size at +0+0"
      printf '  size and page: %s\n' "$wrong"
    fi
  done
done

# a sheet flattened keeps every row: the picture has no page to crop to
"$R" --sheet effects --size 160x100 -o flat.png Tazra >/dev/null 2>&1
convert flat.png -flatten flattened.png
expect_eq "a flattened effects sheet keeps its size" "$(size_of flattened.png)" "$(size_of flat.png)"
expect_eq "... and its pixels" "$(compare -metric AE flat.png flattened.png null: 2>&1)" 0

# standard output: the same page
"$R" --extra "Arc 120" -o - Tazra 2>/dev/null >stdout.png
expect_eq "logo on standard output: its page is its size at +0+0" \
  "$(page_of stdout.png | awk '{ print ($2 == $1 "+0+0") }')" 1
finish
