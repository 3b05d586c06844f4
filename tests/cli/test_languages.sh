#!/bin/bash
# test_languages.sh TAZRA_RENDER SOURCE_DIR - tazra-render in German and
# French, in locales made by localedef: --help and the error messages in the
# language, and what scripts read as in the C locale: the console report
# and the written file, the lists of choices, the exit statuses.
source "$(dirname "${BASH_SOURCE[0]}")/cli_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/locales.sh"
src=$2
locale_dir=$(dirname "$R")/locale

# LANG  help's first words  an unknown option  a family not installed  a line
# that is none of the save log  an output in a directory that is not there
# a text too long for its size
cases="de_DE.UTF-8|Aufruf: tazra-render [Optionen] TEXT|unbekannte Option „--no-such“|die Schriftfamilie „No Such Family“ ist nicht installiert|keine Zeile des Speicherprotokolls (kein Feld „Requested size: “): „no log line“|in $work/no-such-dir kann nicht geschrieben werden: |der Text ist zu lang für 48 x 48: seine Buchstaben wären
fr_FR.UTF-8|Utilisation : tazra-render [options] TEXTE|option inconnue « --no-such »|la famille de polices « No Such Family » n'est pas installée|pas une ligne du journal d'enregistrement (pas de champ « Requested size:  ») : « no log line »|impossible d'écrire dans $work/no-such-dir : |le texte est trop long pour 48 x 48 : ses lettres feraient"
# spaced FILE: FILE with French no-break spaces as plain ones
spaced() { sed "s/$(printf '\302\240')/ /g" "$1"; }
# a line of the save log: its field names are the same in every language
log_line='/home/ann/tazra/tazra_261221-101532.png|Requested size: 300x120 (Image size: 230 x 108)|Text: Hallo|Font: DejaVu Sans|Color base: #C03232|3d flag: 1|Color 3d: #000000|Light: ↗|Shadow flag: 1|Color shadow: #20A020|Shadow effect: soft-light|Extra flag: 1|Extra effect: Arc 120'

# run NAME ARGS...: tazra-render's stdout, stderr and status in NAME.*
run() {
  local name=$1
  shift
  "$R" "$@" >"$name.out" 2>"$name.err"
  echo $? >"$name.status"
}

# what C says, to compare with
LC_ALL=C run c-help --help
LC_ALL=C run c-bad --no-such
LC_ALL=C run c-font --font "No Such Family" Hallo
LC_ALL=C run c-logo -o c-logo.png --size 300x120 --extra "Shade Left" Hallo
LC_ALL=C run c-lists --list-effects --list-compose
LC_ALL=C run c-log --from-log "$log_line" -o c-log.png
long_text="A text far too long for a logo of forty-eight pixels each way"
# no_logo PREFIX WHAT: the run that makes no logo for the reason WHAT (a
# line that is no log line, an output directory that is not there, a text
# too long for its size), into PREFIXreasons-WHAT.*
no_logo() {
  case $2 in
  line) run "$1reasons-line" --from-log "no log line" -o reasons.png ;;
  dir) run "$1reasons-dir" -o "$work/no-such-dir/logo.png" Hallo ;;
  long) run "$1reasons-long" --size 48x48 -o reasons.png "$long_text" ;;
  esac
}
for what in line dir long; do LC_ALL=C no_logo c- "$what"; done

while IFS='|' read -r lang help bad font not_log no_dir too_long; do
  (
    use_locale "$lang" "$work/locales"
    run help --help
    expect_true "$lang: --help is in the language" grep -qxF -- "$help" <(spaced help.out | head -n 1)
    expect_eq "$lang: --help ends as it does in C" "$(cat help.status)" "$(cat c-help.status)"
    expect_true "$lang: --help keeps every option's name" \
      test "$(grep -o -- '--[a-z0-9-]*' help.out | sort -u)" = "$(grep -o -- '--[a-z0-9-]*' c-help.out | sort -u)"
    run bad --no-such
    expect_true "$lang: an unknown option is told in the language" grep -qF -- "tazra-render: $bad" <(spaced bad.err)
    expect_eq "$lang: an unknown option's status" "$(cat bad.status)" "$(cat c-bad.status)"
    run font --font "No Such Family" Hallo
    expect_true "$lang: a family not installed is told in the language" grep -qF -- "$font" <(spaced font.err)
    expect_eq "$lang: a family not installed: its status" "$(cat font.status)" "$(cat c-font.status)"
    # the reasons why no logo was made, from the shared rendering and log
    # code, with the statuses of C
    for reason in "line|$not_log" "dir|$no_dir" "long|$too_long"; do
      what=${reason%%|*} said=${reason#*|}
      no_logo "" "$what"
      expect_true "$lang: the reason ($what) is told in the language: $(cat "reasons-$what.err")" \
        grep -qF -- "tazra-render: $said" <(spaced "reasons-$what.err")
      expect_eq "$lang: ... with C's status ($what)" "$(cat "reasons-$what.status")" "$(cat "c-reasons-$what.status")"
    done
    run logo -o logo.png --size 300x120 --extra "Shade Left" Hallo
    expect_eq "$lang: the logo's status" "$(cat logo.status)" 0
    expect_eq "$lang: the console report is C's" "$(sed 's/logo.png/X/' logo.out)" "$(sed 's/c-logo.png/X/' c-logo.out)"
    expect_true "$lang: the logo is the one made in C" same_image logo.png c-logo.png
    run lists --list-effects --list-compose
    expect_eq "$lang: the lists of choices are C's" "$(cat lists.out)" "$(cat c-lists.out)"
    run log --from-log "$log_line" -o log.png
    expect_eq "$lang: a log line is read as in C" "$(cat log.status) $(sed 's/log.png/X/' log.out)" \
      "$(cat c-log.status) $(sed 's/c-log.png/X/' c-log.out)"
    finish
  ) || failures=$((failures + 1))
done <<<"$cases"
finish
