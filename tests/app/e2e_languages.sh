#!/bin/bash
# The window in German and French, end to end, in locales that localedef
# makes for the test: the controls, the status line and the help show the
# language's texts, while what scripts read stays as in the C locale: the
# console report, the save log's line, the exit status.
# usage: e2e_languages.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE   (under tests/lib/with-xvfb)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
e2e_init "$1" "$2" "$3" "$4" languages
sound_spy

# LANG  the buttons (Exit Save Create Help)  check box Shadow  label Width  Save's status  the help's first word  its title
#   a line of the information text (tazra --version)
nbsp=$(printf '\302\240')
cases="de_DE.UTF-8|Beenden Speichern Erstellen Hilfe|Schatten|Breite: | (gespeichert als |Tasten:|Hilfe| tazra braucht GTK und eine aktuelle Version von ImageMagick.
fr_FR.UTF-8|Quitter Enregistrer Créer Aide|Ombre|Largeur$nbsp: | (enregistré sous |Touches$nbsp:|Aide| tazra a besoin de GTK et d'une version récente d'ImageMagick pour fonctionner."

has() { grep -qE "(^|	)$1=$2(	|\$)" "$dump"; }
# what a run leaves for scripts: the console's line heads, the log line
# without its file's time stamp, the exit status
script_view() {
  grep -o '^[^:]*:' "$out" | LC_ALL=C sort -u
  sed -e "s|$home|HOME|" -e 's/tazra_[0-9]*-[0-9]*\.png/NAME/' "$home/tazra/log/tazra.log"
  echo "status $status"
}
# run: Create, Save, Exit
run() {
  tazra_start "$@" || return 1
  probe_at_rest
  create_and_wait
  save_and_wait
  probe_at_rest
}

run LC_ALL=C || { finish; exit 1; }
click_exit
tazra_wait_exit 10
c_view=$(script_view)

c_info=$(LC_ALL=C "$bin" --version)
while IFS='|' read -r lang buttons shadow width saved keys title info; do
  use_locale "$lang" "$tmp/locales"
  # the information text, without a window: in the language, line for line
  lang_info=$("$bin" --version)
  expect_true "$lang: the information text is in the language" grep -qxF -- "$info" <<<"$lang_info"
  expect_eq "$lang: ... with C's lines" "$(wc -l <<<"$lang_info")" "$(wc -l <<<"$c_info")"
  run || continue
  for b in $buttons; do
    has label "$b" && ok "$lang: the button \"$b\"" || bad "$lang: the window shows the button \"$b\""
  done
  has label "$shadow" && ok "$lang: the check box \"$shadow\"" || bad "$lang: the window shows the check box \"$shadow\""
  has text "$width" && ok "$lang: the label \"$width\"" || bad "$lang: the window shows the label \"$width\""
  expect_true "$lang: the status after Save says \"$saved\" ($(status_text))" grep -qF -- "$saved" <<<"$(status_text)"
  click_help
  wait_for 10 sh -c 'xdotool search --onlyvisible --name "^$1\$" >/dev/null' sh "$title"
  probe_at_rest
  expect_true "$lang: the help dialog is titled \"$title\"" has title "$title"
  expect_true "$lang: the help lists the keys under \"$keys\"" grep -qF -- "$keys" "$dump"
  xdotool key --clearmodifiers Escape
  click_exit
  tazra_wait_exit 10
  expect_eq "$lang: the console, the log line and the exit status are those of C" "$(script_view)" "$c_view"
done <<<"$cases"
finish
