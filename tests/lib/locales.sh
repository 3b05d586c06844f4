# locales.sh - the tests in other languages make their locales themselves
# with localedef, into a directory of their own (LOCPATH), so they need no
# root and no locale generated on the system. Source it after check.sh.
#
#   use_locale NAME DIR   makes NAME (de_DE.UTF-8, fr_FR.UTF-8) in DIR and
#                         runs what follows in it (LOCPATH, LANG; LC_ALL and
#                         LANGUAGE unset); skips the test where the locale
#                         sources (the locales package) or localedef are missing
#   in_language TEXT      TEXT as the programs show it in that language: the
#                         build's catalogue (build/locale), read by gettext(1)

use_locale() {
  local name=$1 dir=$2 base=${1%%.*}
  command -v localedef >/dev/null || skip_test "no localedef here (scripts/install-deps test)"
  [ -f "/usr/share/i18n/locales/$base" ] || skip_test "no locale sources for $base (the locales package)"
  mkdir -p "$dir"
  if ! localedef -i "$base" -f "${name#*.}" "$dir/$name" >"$dir/localedef.log" 2>&1 ||
    [ ! -f "$dir/$name/LC_CTYPE" ]; then
    bad "localedef makes $name ($(tail -n 2 "$dir/localedef.log"))"
    finish
  fi
  export LOCPATH=$dir LANG=$name
  unset LC_ALL LANGUAGE LC_MESSAGES
}

in_language() { TEXTDOMAINDIR="${locale_dir:?}" gettext tazra "$1"; }
