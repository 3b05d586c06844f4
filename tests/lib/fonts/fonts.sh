# fonts.sh - what a test asks of the machine's fonts before it picks one by
# name, so that a case that needs a family, or a character some font draws,
# skips where the fonts (or the tests' own font configurations) lack it.
# Source it; needs bash and fontconfig's fc-list.

# fc_escaped NAME: NAME as a fontconfig pattern value ('-', ':', ',' and
# '\' behind a backslash).
fc_escaped() { printf '%s' "$1" | sed 's/[-:,\\]/\\&/g'; }

# family_installed FAMILY: whether FAMILY is a family fontconfig lists (by
# any of its names).
family_installed() { [ -n "$(fc-list ":family=$(fc_escaped "$1")" family | head -n 1)" ]; }

# chars_of TEXT: the hexadecimal code points of TEXT's characters that are
# not blanks, one a line.
chars_of() {
  local t=$1 k
  for ((k = 0; k < ${#t}; k++)); do
    [[ ${t:k:1} =~ [[:space:]] ]] || printf '%x\n' "'${t:k:1}"
  done | sort -u
}

# text_drawable TEXT [FAMILY]: whether some installed font has each
# character of TEXT (with FAMILY: whether that family's fonts have them);
# the missing ones as U+XXXX in $missing_chars.
text_drawable() {
  local c pattern=
  [ -n "${2:-}" ] && pattern="family=$(fc_escaped "$2")"
  missing_chars=
  for c in $(LC_ALL=C.UTF-8 chars_of "$1"); do
    [ -n "$(fc-list ":$pattern:charset=$c" file | head -n 1)" ] ||
      missing_chars="$missing_chars $(printf 'U+%04X' "0x$c")"
  done
  [ -z "$missing_chars" ]
}

# fonts_copy_into DIR: under a font configuration of the tests' own
# (FONTCONFIG_FILE), a copy of it and of its cache in DIR that every user
# may read, and FONTCONFIG_FILE pointed at the copy. A case that runs the
# program as another user (nobody) cannot read the build tree's copy where
# the checkout lies in a private directory (/root/...). DIR's parents must
# let every user through. Nothing without FONTCONFIG_FILE.
fonts_copy_into() {
  [ -n "${FONTCONFIG_FILE:-}" ] && [ "$FONTCONFIG_FILE" != "$1/fonts.conf" ] || return 0
  local cache
  cache=$(sed -n 's:.*<cachedir>\(.*\)</cachedir>.*:\1:p' "$FONTCONFIG_FILE" | head -n 1)
  mkdir -p "$1" || return 1
  if [ -n "$cache" ] && [ -d "$cache" ]; then
    cp -a "$cache" "$1/fc-cache" &&
      sed "s:<cachedir>$cache</cachedir>:<cachedir>$1/fc-cache</cachedir>:" "$FONTCONFIG_FILE" >"$1/fonts.conf"
  else
    cp "$FONTCONFIG_FILE" "$1/fonts.conf"
  fi || return 1
  chmod -R a+rX "$1"
  export FONTCONFIG_FILE=$1/fonts.conf
}

# counting_stand_ins DIR LOG_DIR: in DIR, stand-ins for convert and
# fc-match that count ImageMagick's font listings and fontconfig's face
# queries (a line each in LOG_DIR/asked-convert, LOG_DIR/asked-fc-match),
# then run the real ones. Put DIR first on PATH to count.
counting_stand_ins() {
  local tool
  mkdir -p "$1"
  for tool in convert fc-match; do
    cat >"$1/$tool" <<EOF_COUNT
#!/bin/sh
case "\$*" in "-list font"|*charset*) echo x >>"$2/asked-$tool" ;; esac
exec "$(PATH=/usr/bin:$PATH command -v $tool)" "\$@"
EOF_COUNT
    chmod +x "$1/$tool"
  done
}
