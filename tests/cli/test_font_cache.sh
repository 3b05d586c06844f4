#!/bin/bash
# test_font_cache.sh TAZRA_RENDER - the font cache stays small and honest:
# - whatever stands at its path (a FIFO, a link to one, a socket, a device,
#   a directory) no run waits on it: the logo is made as without a cache,
#   and the thing is left as it was; a link to a regular file is read and
#   written through;
# - a file over the bound, or with a valid head and records of no kind the
#   cache writes, is not loaded (everything is asked again) and is replaced
#   by a clean cache;
# - a family added through the user's fontconfig configuration
#   ($XDG_CONFIG_HOME/fontconfig) shows in --list-fonts on the next run;
# - a sheet's face is asked and kept by the parent, not by its workers;
# - a batch of 1,000 families fontconfig does not know writes the cache
#   once, with no record of them, and a run that learns nothing writes
#   nothing.
# (What the cache is asked again for when the fonts change is in
# test_fonts.sh.)
set -u
source "$(dirname "$0")/cli_lib.sh"
. "$(dirname "$0")/../lib/fonts/fonts.sh"

bound=$((2 * 1024 * 1024)) # the most the cache file may hold (fonts.h)
export HOME=$work/home
export XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME"
cache=$XDG_CACHE_HOME/tazra/fonts

# stand-ins for convert and fc-match that count the font listings and the
# face queries, then run the real ones
counting_stand_ins counting "$work"
export PATH=$work/counting:$PATH

# run: a logo through the cache, within 20 s (a run that waits on the
# cache's path never ends by itself); "STATUS ASKED" with ASKED as
# listings/face queries
run() {
  rm -f asked-convert asked-fc-match
  timeout 20 "$R" --no-3d --no-shadow --font "DejaVu Serif" -o cached.png Tazra >/dev/null 2>&1
  echo "$? $(cat asked-convert 2>/dev/null | wc -l)/$(cat asked-fc-match 2>/dev/null | wc -l)"
}
# what stands at a path: a link and what it leads to, a FIFO, a socket, a
# device, a directory, or for a regular file "cache" when it is a clean
# one within the bound (its head, no junk records)
kind() {
  if [ -L "$1" ]; then echo "link to $(kind "$(readlink -f "$1")")"
  elif [ -p "$1" ]; then echo fifo
  elif [ -S "$1" ]; then echo socket
  elif [ -c "$1" ]; then echo device
  elif [ -d "$1" ]; then echo directory
  elif [ ! -e "$1" ]; then echo none
  elif [ "$(head -n 1 "$1")" = "tazra font cache 3" ] && [ "$(stat -c %s "$1")" -le "$bound" ] &&
    ! grep -q -a junk "$1"; then echo cache
  else echo "other file"
  fi
}
socket_at() { perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Type => SOCK_STREAM(), Local => $ARGV[0]) or die' "$1"; }
# records NAME COUNT SIZE: COUNT records NAME1, NAME2 ... of SIZE bytes each,
# as the cache writes them
records() {
  local value
  value=$(head -c "$3" /dev/zero | tr '\0' x)
  for ((i = 1; i <= $2; i++)); do
    local name="$1$i"
    printf '%s %s\n%s%s\n' "${#name}" "$3" "$name" "$value"
  done
}

XDG_CACHE_HOME=$work/no-cache "$R" --no-3d --no-shadow --font "DejaVu Serif" -o uncached.png Tazra >/dev/null 2>&1
expect_eq "the first run asks and makes the logo" "$(run)" "0 1/1"
expect_eq "the first run writes a clean cache" "$(kind "$cache")" cache
cp "$cache" good-cache
expect_eq "the next run asks nothing" "$(run)" "0 0/0"

# ---- a table of what may stand at the cache's path ------------------------
# each row: what stands there, how it is made (from good-cache, a cache of
# the state as it is), the status and listings/face queries of a run, and
# what stands there after it
while IFS='|' read -r what make want_run want_after; do
  rm -rf "$cache" fifo target
  eval "$make"
  expect_eq "cache path holds $what: the run ends, asking as without a cache" "$(run)" "$want_run"
  expect_true "cache path holds $what: the same logo" same_image cached.png uncached.png
  expect_eq "cache path holds $what: afterwards" "$(kind "$cache")" "$want_after"
done <<'ROWS'
a FIFO|mkfifo "$cache"|0 1/1|fifo
a link to a FIFO|mkfifo fifo; ln -s "$work/fifo" "$cache"|0 1/1|link to fifo
a socket|socket_at "$cache"|0 1/1|socket
a link to a device|ln -s /dev/zero "$cache"|0 1/1|link to device
a directory|mkdir "$cache"|0 1/1|directory
a file over the bound|{ cat good-cache; records "face Junk " 300 8000; } >"$cache"|0 1/1|cache
a valid head and junk records|{ cat good-cache; records junk 20000 20; } >"$cache"|0 1/1|cache
a link to a clean cache|cp good-cache target; ln -s "$work/target" "$cache"|0 0/0|link to cache
a link to nothing|ln -s "$work/target" "$cache"|0 1/1|link to none
ROWS
rm -rf "$cache"
cp good-cache target
ln -s "$work/target" "$cache"
printf '4 3\njunkabc\n' >>target
expect_eq "a link to a poisoned cache: asked again" "$(run)" "0 1/1"
expect_eq "a link to a poisoned cache: the file it leads to is rewritten, the link kept" "$(kind "$cache")" \
  "link to cache"
rm -f "$cache" target

# ---- a sheet's variants are drawn by workers: the parent asks, and keeps ---
sheet() {
  rm -f asked-convert asked-fc-match
  "$R" --sheet light --font "DejaVu Sans Mono" -o sheet.png Tazra >/dev/null 2>&1
  echo "$? $(cat asked-convert 2>/dev/null | wc -l)/$(cat asked-fc-match 2>/dev/null | wc -l)"
}
rm -f "$cache"
expect_eq "a sheet: the first asks" "$(sheet)" "0 1/1"
expect_eq "a sheet: the next asks nothing" "$(sheet)" "0 0/0"

# ---- the user's fontconfig configuration is part of the key ----------------
# a configuration with the DejaVu fonts only, that reads the user's as the
# system's does; URW's fonts (a dependency of ImageMagick's) come in through
# a fonts.conf under $XDG_CONFIG_HOME/fontconfig
export XDG_CONFIG_HOME=$work/config
cat >base.conf <<EOF
<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <include ignore_missing="yes" prefix="xdg">fontconfig/fonts.conf</include>
</fontconfig>
EOF
urw=$(fc-list -f '%{file}\n' 'Nimbus Roman' | grep -m 1 urw-base35)
if [ -z "$urw" ]; then
  skip "the user's fontconfig configuration in the key: no Nimbus Roman of fonts-urw-base35 (scripts/packages)"
else
  export FONTCONFIG_FILE=$work/base.conf
  expect_eq "--list-fonts: a family of no configured directory is not listed" \
    "$("$R" --list-fonts | grep -c -x 'Nimbus Roman')" 0
  mkdir -p "$XDG_CONFIG_HOME/fontconfig"
  printf '<?xml version="1.0"?>\n<fontconfig><dir>%s</dir></fontconfig>\n' "$(dirname "$urw")" \
    >"$XDG_CONFIG_HOME/fontconfig/fonts.conf"
  expect_eq "--list-fonts: a family added through \$XDG_CONFIG_HOME/fontconfig shows on the next run" \
    "$("$R" --list-fonts | grep -c -x 'Nimbus Roman')" 1
  # the same file written in place, its directory unchanged, as an editor may
  printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$XDG_CONFIG_HOME/fontconfig/fonts.conf.new"
  cat "$XDG_CONFIG_HOME/fontconfig/fonts.conf.new" >"$XDG_CONFIG_HOME/fontconfig/fonts.conf"
  rm "$XDG_CONFIG_HOME/fontconfig/fonts.conf.new"
  "$R" --list-fonts >/dev/null # the directory's change taken into the key
  printf '<?xml version="1.0"?>\n<fontconfig><dir>%s</dir></fontconfig>\n' "$(dirname "$urw")" \
    >"$XDG_CONFIG_HOME/fontconfig/fonts.conf"
  expect_eq "--list-fonts: the user's fonts.conf edited in place shows on the next run" \
    "$("$R" --list-fonts | grep -c -x 'Nimbus Roman')" 1
  unset FONTCONFIG_FILE
fi
unset XDG_CONFIG_HOME

# ---- a batch of families fontconfig does not know --------------------------
# only the parent writes the cache (its workers are traced too), once, at
# the end; the families that do not exist leave no record
line() {
  printf '%s|Requested size: 160x80 (Image size: 1 x 1)|Text: T|Font: %s|Color base: #3272C0' "$1" "$2"
  printf '|3d flag: 0|Color 3d: #000000|Light: ←|Shadow flag: 0|Color shadow: #000000|Shadow effect: atop'
  printf '|Extra flag: 0|Extra effect: Shade Left\n'
}
{
  for ((i = 1; i <= 1000; i++)); do line "unknown_$i.png" "No Such Family $i"; done
  line known.png "DejaVu Serif"
} >unknown.log
rm -rf "$cache" out
mkdir out
strace -f --seccomp-bpf -o renames.txt -e trace=rename,renameat,renameat2 "$R" --from-log - -o out <unknown.log >/dev/null 2>&1
expect_eq "1,000 unknown families: only the known family's logo is made" "$(ls out)" known.png
expect_eq "1,000 unknown families: the cache is written once" "$(grep -c "tazra/fonts\"" renames.txt)" 1
expect_eq "1,000 unknown families: a clean cache within the bound" "$(kind "$cache")" cache
expect_eq "1,000 unknown families: no record of them" "$(grep -c -a 'face No Such Family' "$cache")" 0
expect_eq "1,000 unknown families: the known family's face is kept" "$(grep -c -a '^face DejaVu Serif' "$cache")" 1
inode=$(stat -c %i "$cache")
strace -f --seccomp-bpf -o renames.txt -e trace=rename,renameat,renameat2 "$R" --from-log - -o out <unknown.log >/dev/null 2>&1
expect_eq "the batch again: it learns nothing, and writes nothing" \
  "$(grep -c "tazra/fonts\"" renames.txt)/$(stat -c %i "$cache")" "0/$inode"
finish
