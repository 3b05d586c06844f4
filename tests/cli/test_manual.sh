#!/bin/bash
# test_manual.sh TAZRA_RENDER RENDER_PAGE WINDOW_PAGE - the manual pages
# state the defaults and ranges as the programs print them. The values are
# read from `tazra-render --help` (which builds them from the program's own
# constants), each option's entry of the help found by its name; then each
# must stand, in the same words, in that option's entry (.TP) of the
# tazra-render page's OPTIONS section, read as text (requests, fonts and
# escapes taken out, white space made single). The window's page states
# the size range of --size. The pages given are the configured copies in
# the build tree (build/man/). Start reading at the table `rows`.
set -u
source "$(dirname "$0")/../lib/check.sh"
R=$1 render_page=$2 window_page=$3
for f in "$render_page" "$window_page"; do
  [ -r "$f" ] || { bad "the page $f is there"; finish; }
done

# page_text PAGE: the page as text, one line per paragraph, each after
# "@SECTION@ "; an entry (.TP) goes on with "TP ", its tag and its body.
page_text() {
  awk '
    function flush() { if (para != "") print "@" section "@ " para; para = "" }
    function add(t) { para = para == "" ? t : para " " t }
    # the arguments of a request, quotes honoured
    function args(s, out,   n, q, c, i, cur, have) {
      n = 0; q = 0; cur = ""; have = 0
      for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "\"") { q = !q; have = 1; continue }
        if (c == " " && !q) { if (have) out[++n] = cur; cur = ""; have = 0; continue }
        cur = cur c; have = 1
      }
      if (have) out[++n] = cur
      return n
    }
    /^\.\\"/ { next }
    /^\.SH/ { flush(); sub(/^\.SH +/, ""); gsub(/"/, ""); section = $0; next }
    /^\.TP/ { flush(); para = "TP"; next }
    /^\.(PP|P|LP|RS|RE|nf|fi|br|TH|sp)( |$)/ { if ($0 !~ /^\.br/) flush(); next }
    /^\./ {
      req = $1; rest = substr($0, length(req) + 2)
      n = args(rest, a); t = ""
      for (i = 1; i <= n; i++)
        t = t (i > 1 && (req == ".B" || req == ".I" || req == ".SM") ? " " : "") a[i]
      add(t); next
    }
    { add($0) }
    END { flush() }
  ' "$1" | sed -e 's/\\f[BIRP]//g; s/\\-/-/g; s/\\(dq/"/g; s/\\(aq/'"'"'/g; s/\\(em/—/g; s/\\e/\\/g; s/\\&//g' -e 's/  */ /g'
}

# entry SECTION OPTION: the text of the entry of SECTION whose tag names
# OPTION as a word of its own (--sheet is not --sheet-background)
entry() {
  awk -v s="@$1@ TP" -v o="$2" 'index($0, s) == 1 {
      t = $0; gsub(/[,|]/, " ", t); n = split(t, w, " ")
      for (i = 3; i <= n; i++) if (w[i] == o) { print; exit }
    }' <<<"$page"
}

# help_entry OPTION: the entry of --help that begins with OPTION (among the
# names of its first column), its lines joined
help_entry() {
  awk -v o="$1" '
    /^  -/ { if (hit) exit; t = $0; sub(/^ +/, "", t); n = split(t, w, /[ ,]+/)
             for (i = 1; i <= n && w[i] ~ /^-/; i++) if (w[i] == o) hit = 1 }
    /^  -/ || /^      / { if (hit) { sub(/^ +/, ""); printf "%s ", $0 } }
    /^$/ && hit { exit }
  ' <<<"$help" | sed 's/ $//'
}

help=$("$R" --help) || { bad "tazra-render --help exits 0"; finish; }
page=$(page_text "$render_page")

# Each row: the option, an extended regular expression that --help's entry
# of that option must match (the values in groups), and what the page's
# entry must then hold, with \1, \2 for the values. Where the help writes
# "." for the working directory, the page says so in words (the value is
# still taken from the help, so a new default shows).
rows=(
  '--font|\(default ([^);]+)\)|default \1'
  '--size|each (from [0-9]+ to [0-9]+)|\1'
  '--size|\(default ([0-9]+x[0-9]+)\)|default \1'
  '--color|\(default (#[0-9A-Fa-f]{6})\)|default \1'
  '--3d-color|\(default (#[0-9A-Fa-f]{6})\)|default \1'
  '--shadow-color|\(default (#[0-9A-Fa-f]{6})\)|default \1'
  '--3d|\(default (on|off)\)|default \1'
  '--shadow|\(default (on|off)\)|default \1'
  '--compose|\(default ([a-z-]+);|default \1'
  '--light|the arrow itself or ([a-z-]+(, [a-z-]+)+) \(default|\1'
  '--light|\(default ([a-z-]+)\)|default \1'
  '--no-extra|Extra (on|off) \(the default|Extra \1 (the default'
  '-o|\(default (\./[^)]+)\)|default \1'
  '-o|a directory \(default (\.)\)|default \1'
  '--jobs|\(([0-9]+ to [0-9]+);|\1'
  '--jobs|default: (one per core)|default: \1'
  '--sheet|default (\./[^)]+)\)|default \1'
  '--sheet-background|(a checkerboard) \(the default\)|\1 (the default)'
  '--icons|each (from [0-9]+ to [0-9]+)|\1'
  '--icons|default for ([0-9]+(,[0-9]+)+)\)|default for \1'
  '--icons|\(default (\.), made when missing\)|default \1'
  '--icons|below ([0-9]+) .* from a ([0-9]+x[0-9]+) rendering|below \1, .* from one \2 rendering'
  '--icons|above ([0-9]+) from an ([0-9]+x[0-9]+) one|above \1 from an \2 one'
  '--print-commands|default ([a-z.]+)\)|default \1'
  '--outline|none for none|none'
  '--outline-width|from ([0-9]+ to [0-9]+)|from \1'
  '--outline-width|\(default ([0-9]+)\)|default \1'
  '--letter-spacing|\(default ([0-9]+)\)|default \1'
)
# how the page writes a value that the help writes as a sign
in_words() { [ "$1" = . ] && echo "the working directory" || printf '%s\n' "$1"; }
# literal TEXT: TEXT as an extended regular expression that matches only it
literal() { sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$1"; }

for row in "${rows[@]}"; do
  # the first "|" ends the option, the last begins the page's text (the
  # pattern may hold alternatives)
  option=${row%%|*}
  rest=${row#*|}
  pattern=${rest%|*}
  want=${rest##*|}
  text=$(help_entry "$option")
  if [ -z "$text" ]; then
    bad "--help has an entry for $option"
    continue
  fi
  if ! [[ $text =~ $pattern ]]; then
    bad "$option: --help states /$pattern/"
    printf '  its entry: %s\n' "$text"
    continue
  fi
  # the page's text: the row's words literal, the values as the help gave them
  expect=$(literal "$want")
  expect=${expect//\\.\\\*/.*}
  shown=$want
  for i in 1 2; do
    value=$(in_words "${BASH_REMATCH[i]:-}")
    quoted=$(literal "$value")
    expect=${expect//\\\\$i/"$quoted"}
    shown=${shown//\\$i/"$value"}
  done
  on_page=$(entry OPTIONS "$option")
  if [ -z "$on_page" ]; then
    bad "the page has an entry for $option"
  elif grep -q -E -- "$expect" <<<"$on_page"; then
    ok "$option: the page states \"$shown\" as --help does"
  else
    bad "$option: the page states \"$shown\" as --help does"
    printf '  the page says: %s\n' "$on_page"
  fi
done

# The exit statuses of cli/cli_exits.def, CLI_EXIT(id, number, "words"):
# the README's sentence joins "<number> <words>" with "; "; --help's
# paragraph and the page's EXIT STATUS section state these numbers and no
# others (the help's clauses "N when ...", "N for ...", "128 + N when ...",
# the page's entries ".B N").
exits_def=$(dirname "$0")/../../cli/cli_exits.def
readme=$(dirname "$0")/../../README.md
numbers=$(sed -n 's/^CLI_EXIT([A-Z_]*, *\([0-9]*\),.*/\1/p' "$exits_def" | sort -n | tr '\n' ' ')
sentence=$(sed -n 's/^CLI_EXIT([A-Z_]*, *\([0-9]*\), *"\(.*\)")$/\1 \2/p' "$exits_def")
expect_true "the exit statuses are listed (cli_exits.def)" [ -n "$numbers" ]
# the README's clauses, each "<number> <words>" and what it adds, up to "; "
readme_clauses=$(tr -s ' \n' '  ' <"$readme" | sed -n 's/.*Exit status: //p' | sed 's/; /\n/g' |
  head -n "$(wc -l <<<"$sentence")")
expect_eq "the README states the exit statuses in their words, in their order" \
  "$(paste -d'@' <(cut -c1-200 <<<"$readme_clauses") <(cat <<<"$sentence") |
    awk -F@ '{ print (index($1, $2) == 1 ? $2 : "not: " $2) }')" "$sentence"
in_help=$("$R" --help | sed -n '/^Exit status:/,$p' | tr -s ' \n' '  ' |
  grep -o -E '(status:|,) [0-9]+( \+ N)? (when|for) ' | grep -o -E '[0-9]+' | sort -n | tr '\n' ' ')
expect_eq "--help states the exit statuses" "$numbers" "$in_help"
on_page=$(page_text "$render_page" | grep '^@EXIT STATUS@ TP' | sed -n 's/^@EXIT STATUS@ TP \([0-9]*\).*/\1/p' |
  sort -n | tr '\n' ' ')
expect_eq "the page states the exit statuses" "$numbers" "$on_page"

# The lists' lengths where the documents state them in words ("one of
# twenty extra effects"): the README, the manual pages and the package's
# description must say as many as choices.def lists.
choices_def=$(dirname "$0")/../../pipeline/choices.def
. "$(dirname "$0")/../lib/choices.sh"
number_words=(zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen
  sixteen seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four twenty-five
  twenty-six twenty-seven twenty-eight twenty-nine thirty)
declare -A counted=([compose methods]=$(choices APP_COMPOSE | wc -l) [light arrows]=$(choices APP_LIGHT | wc -l)
  [extra effects]=$(choices APP_EFFECT | wc -l) [distortions]=$(choices APP_EFFECT | wc -l))
for doc in README.md docs/tazra.1 docs/tazra-render.1 CMakeLists.txt; do
  text=$(tr -s ' \n"' '   ' <"$(dirname "$0")/../../$doc" | sed 's/\\n//g; s/  */ /g')
  while read -r word what; do
    [ -n "$word" ] || continue
    want=${number_words[${counted[$what]}]:-${counted[$what]}}
    expect_eq "$doc: \"one of $word $what\" is the list's length" "$word" "$want"
  done < <(grep -o -E "one of [a-z-]+ (compose methods|light arrows|extra effects|distortions)" <<<"$text" |
    sed 's/^one of //')
done

# the window's page: the size range of the help's --size, in pixels
if [[ $(help_entry --size) =~ from\ ([0-9]+)\ to\ ([0-9]+) ]]; then
  range="${BASH_REMATCH[1]} to ${BASH_REMATCH[2]} pixels each way"
  expect_true "the window's page states the size range \"$range\"" \
    grep -q -F -- "$range" <<<"$(page_text "$window_page" | grep '^@DESCRIPTION@')"
else
  bad "--help states the size range as from MIN to MAX"
fi
finish
