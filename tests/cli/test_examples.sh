#!/bin/bash
# test_examples.sh SOURCE_DIR BUILD_DIR - the examples of the README and of
# the manual pages run as a user pastes them. Each example is taken from the
# document as written: a ```sh block of README.md, or a paragraph of .B
# lines between .RS and .RE in the EXAMPLES section of docs/tazra.1 and
# docs/tazra-render.1, its roff escapes read as man shows them. It runs with
# sh in a fresh directory, with tazra and tazra-render first on PATH (the
# README's build/tazra-render there too), a HOME of its own whose save log
# (~/tazra/log/tazra.log) holds two logos, and must exit 0 and make the files
# it promises, each a picture that ImageMagick reads. The window's examples
# run on the X server that DISPLAY names; "tazra" alone ends when its
# window is closed. The manual pages that the README tells to read are
# there and show no placeholder of the build.
#
# For whoever edits an example: every example is a row of `examples` (by
# its first line); one that is not is a failure, so a new example comes with
# what it promises. The rows that say "not run" say why.
set -u
source "$(dirname "$0")/../lib/check.sh"
src=$(cd "$1" && pwd) build=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tazra-examples.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_CACHE_HOME=$work/cache
mkdir -p "$work/bin"
ln -s "$build/tazra-render" "$build/tazra" "$work/bin/"

# The save log of every HOME: two logos, the last at 600x200 with Arc 120.
log_lines='/home/ann/tazra/tazra_261221-101500.png|Requested size: 400x250 (Image size: 409 x 122)|Text: Tazra|Font: DejaVu Serif|Color base: #3272C0|3d flag: 1|Color 3d: #102040|Light: ↘|Shadow flag: 1|Color shadow: #000000|Shadow effect: atop|Extra flag: 0|Extra effect: Shade Left
/home/ann/tazra/tazra_261221-101532.png|Requested size: 600x200 (Image size: 430 x 208)|Text: Hello|Font: DejaVu Sans|Color base: #C03232|3d flag: 0|Color 3d: #000000|Light: ←|Shadow flag: 1|Color shadow: #20A020|Shadow effect: atop|Extra flag: 1|Extra effect: Arc 120'
first_logo=tazra_261221-101500.png last_logo=tazra_261221-101532.png
icon_files="icons/tazra.ico icons/tazra-16.png icons/tazra-24.png icons/tazra-32.png icons/tazra-48.png icons/tazra-64.png icons/tazra-128.png icons/tazra-256.png icons/tazra-512.png"

# Each row: the document, the example's first line, the files it promises
# (blank-separated; "-" none), what its standard output must match (an
# extended regular expression; "-" anything), and a check of its own
# ("-" none; "not run: WHY" for an example that cannot run here).
examples=(
  "docs/tazra-render.1^tazra-render Tazra^tazra.png^-^-"
  "docs/tazra-render.1^tazra-render --font \"DejaVu Serif\" --color '#3272C0' --no-3d \\^banner.png^-^blue banner.png"
  "docs/tazra-render.1^mkdir again^again/$first_logo again/$last_logo^-^-"
  "docs/tazra-render.1^tazra-render -o - Tazra | identify -^-^ PNG [0-9]+x[0-9]+ ^-"
  "docs/tazra-render.1^parallel --pipe -N 50 -S host1,host2 tazra-render --from-log - \\^-^-^not run: it needs the machines host1 and host2"
  "docs/tazra-render.1^tazra-render --sheet effects --sheet-background white Tazra -o effects.png^effects.png $icon_files^-^-"
  "docs/tazra-render.1^tazra-render -- -40%^tazra.png^-^-"
  "docs/tazra.1^tazra^-^-^window"
  "docs/tazra.1^tazra --version^-^Version: ImageMagick^-"
  "docs/tazra.1^tail -n 1 ~/tazra/log/tazra.log |^bigger/$last_logo^-^within bigger/$last_logo 800x500"
  "README.md^./run     # installs what is missing, builds, and starts Tazra^-^-^not run: it is how the tests themselves are built and run"
  "README.md^build/tazra-render --font \"DejaVu Serif\" --size 600x200 --extra Neon -o hello.png \"Hello\"^hello.png^-^-"
  "README.md^cat > saved.log <<'EOF'^bigger.png replayed/$first_logo replayed/$last_logo^-^within bigger.png 800x400"
  "README.md^build/tazra-render --extra \"Arc 120\" -o arc.webp Tazra^arc.webp banner.jpg tazra.png^-^-"
  "README.md^build/tazra-render --sheet effects --size 240x120 --color '#3272C0' --3d-color '#102040' Tazra -o sheet.png^sheet.png^-^-"
  "README.md^build/tazra-render --icons default --font \"DejaVu Serif\" --color '#C03232' --no-3d T -o icons/^$icon_files^-^red $icon_files"
  "README.md^scripts/make-deb                  # writes build/tazra_<version>_<arch>.deb and runs lintian on it^-^-^not run: it makes and installs the Debian package (scripts/try-package)"
)

# roff_examples PAGE: each example of the EXAMPLES section, its lines as
# man shows them, the examples separated by a NUL
roff_examples() {
  awk '
    /^\.SH/ { on = $0 ~ /^\.SH +"?EXAMPLES"?$/; next }
    !on { next }
    /^\.RS/ { text = ""; inside = 1; next }
    /^\.RE/ { if (inside && text != "") printf "%s%c", text, 0; inside = 0; next }
    inside && /^\.B / {
      line = substr($0, 4)
      if (line ~ /^".*"$/) line = substr(line, 2, length(line) - 2)
      text = text == "" ? line : text "\n" line
    }
  ' "$1" | sed -z -e 's/\\-/-/g; s/\\(dq/"/g; s/\\(aq/'"'"'/g; s/\\e/\\/g; s/\\&//g'
}
# readme_examples: each ```sh block of the README, NUL-separated
readme_examples() {
  awk '/^```sh$/ { on = 1; text = ""; next }
       /^```$/ && on { printf "%s%c", text, 0; on = 0; next }
       on { text = text == "" ? $0 : text "\n" $0 }' "$src/README.md"
}

is_picture() { identify "$1" >/dev/null 2>&1; }
# average_color FILE: the mean red, green and blue of the picture's drawn
# pixels (weighted by their opacity), from 0 to 1
average_color() {
  local a
  a=$(convert "$1" -alpha extract -format '%[fx:mean]' info:)
  convert "$1" -background black -alpha remove -format "%[fx:mean.r/$a] %[fx:mean.g/$a] %[fx:mean.b/$a]" info:
}
# hue_is red|blue FILE: the channel's mean stands 0.15 above the others
hue_is() {
  local r g b
  read -r r g b <<<"$(average_color "$2")"
  case $1 in
  red) awk -v r="$r" -v g="$g" -v b="$b" 'BEGIN { exit !(r > g + 0.15 && r > b + 0.15) }' ;;
  blue) awk -v r="$r" -v g="$g" -v b="$b" 'BEGIN { exit !(b > r + 0.15 && b > g + 0.15) }' ;;
  esac
}

# run_window DIR EXAMPLE: the window's example, on the X server; closed as
# a window manager closes it once it is on the screen. Sets $status.
run_window() {
  local pid wid=""
  (cd "$1" && exec env HOME="$1/home" PATH="$work/bin:$PATH" sh -c "$2" >"$1/out" 2>"$1/err") &
  pid=$!
  find_window() {
    wid=$(xdotool search --onlyvisible --name '^Tazra$' 2>/dev/null | head -n 1)
    [ -n "$wid" ] || ! kill -0 "$pid" 2>/dev/null
  }
  wait_for 30 find_window
  if [ -n "$wid" ]; then
    ok "the window of \"$2\" is on the screen"
    "$build/x_close" "$wid"
  fi
  if ! wait_for 20 eval '! kill -0 '"$pid"' 2>/dev/null'; then
    kill "$pid" 2>/dev/null
  fi
  wait "$pid"
  status=$?
}

n=0 seen=""
run_example() {
  local doc=$1 example=$2 first row key files out_re check dir
  first=${example%%$'\n'*}
  row=""
  for r in "${examples[@]}"; do
    IFS='^' read -r key_doc key _ <<<"$r"
    [ "$key_doc" = "$doc" ] && [ "$key" = "$first" ] && row=$r
  done
  if [ -z "$row" ]; then
    bad "$doc: the example \"$first\" has a row of the table"
    return
  fi
  seen+="$doc^$first"$'\n'
  IFS='^' read -r _ _ files out_re check <<<"$row"
  case $check in
  "not run: "*)
    echo "skip $doc: \"$first\": ${check#not run: }"
    return ;;
  esac
  n=$((n + 1))
  dir=$work/example-$n
  mkdir -p "$dir/home/tazra/log" "$dir/build"
  printf '%s\n' "$log_lines" >"$dir/home/tazra/log/tazra.log"
  ln -s "$build/tazra-render" "$dir/build/tazra-render"
  if { [ "$check" = window ] || [ "${first%% *}" = tazra ]; } && [ -z "${DISPLAY:-}" ]; then
    echo "skip $doc: \"$first\": no X server (DISPLAY is not set)"
    return
  fi
  if [ "$check" = window ]; then
    run_window "$dir" "$example"
  else
    (cd "$dir" && HOME=$dir/home PATH=$work/bin:$PATH sh -c "$example" >"$dir/out" 2>"$dir/err")
    status=$?
  fi
  expect_eq "$doc: \"$first\" exits 0" "$status" 0 || sed 's/^/  stderr: /' "$dir/err" | head -n 5
  local f
  if [ "$files" != - ]; then
    for f in $files; do
      expect_true "$doc: \"$first\" makes $f" is_picture "$dir/$f"
    done
  fi
  if [ "$out_re" != - ]; then
    expect_true "$doc: \"$first\" prints /$out_re/" grep -q -E -- "$out_re" "$dir/out"
  fi
  local what args
  read -r what args <<<"$check"
  case $what in
  red | blue)
    for f in $args; do
      [ "${f##*.}" = ico ] && continue
      expect_true "$doc: \"$first\": $f is $what ($(average_color "$dir/$f" 2>&1))" hue_is "$what" "$dir/$f"
    done ;;
  within)
    read -r f size <<<"$args"
    local w h
    read -r w h <<<"$(identify -format '%w %h' "$dir/$f" 2>/dev/null)"
    expect_true "$doc: \"$first\": $f (${w:-?}x${h:-?}) fits $size and fills it one way" \
      test "${w:-0}" -le "${size%x*}" -a "${h:-0}" -le "${size#*x}" -a \( "${w:-0}" -ge $((${size%x*} * 9 / 10)) -o "${h:-0}" -ge $((${size#*x} * 9 / 10)) \)
    ;;
  esac
}

for page in docs/tazra-render.1 docs/tazra.1; do
  count=0
  while IFS= read -r -d '' example; do
    run_example "$page" "$example"
    count=$((count + 1))
  done < <(roff_examples "$src/$page")
  expect_true "$page has examples" test "$count" -gt 0
done
count=0
while IFS= read -r -d '' example; do
  run_example README.md "$example"
  count=$((count + 1))
done < <(readme_examples)
expect_true "README.md has examples" test "$count" -gt 0
# the pages that the README tells to read with man -l: built ones, read
# whole, with no placeholder of the build left in them
pages=$(grep -o 'man -l [^`]*' "$src/README.md" | sed 's/^man -l //' | sort -u)
expect_true "the README names manual pages to read" test -n "$pages"
for page in $pages; do
  case $page in
  build/*) file=$build/${page#build/} ;;
  *) file=$src/$page ;;
  esac
  text=$(MANPAGER=cat MANWIDTH=80 man -l "$file" 2>&1)
  expect_true "README: \"man -l $page\" shows a page" test -f "$file" -a -n "$text"
  expect_eq "README: \"man -l $page\" shows no placeholder (@NAME@)" "$(grep -o -E '@[A-Z_]+@' <<<"$text" | sort -u | xargs)" ""
done
# a row whose example is gone is stale
for r in "${examples[@]}"; do
  IFS='^' read -r key_doc key _ <<<"$r"
  grep -q -x -F -- "$key_doc^$key" <<<"$seen" || bad "the row of \"$key\" ($key_doc) names an example of the document"
done
finish
