#!/bin/bash
# The window as a screen reader meets it, end to end: Tab through the
# controls in reading order (read through the probe, with GTK's
# accessibility module loaded), then the whole window read over the real
# AT-SPI bus by a real client (tests/app/a11y_tree.py, pyatspi), in a D-Bus
# session of the test's own with GTK's bridge (atk-bridge): every control
# named, the named ones by their labels, the image area by the logo it
# shows before and after a Create (and why there is none when the first
# Create failed), and a gallery's sheet by the choices its pictures show.
# usage: e2e_a11y.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE [wm]
#   (under tests/lib/with-xvfb; "wm": under icewm, a window manager with a
#   taskbar, which takes the focus into its own hands). In another language
#   (TAZRA_TEST_LOCALE=de_DE.UTF-8 ..., tests/lib/e2e.sh; or LANGUAGE, which
#   goes to the program) every name is checked as that language's
#   catalogue gives it: the build's .mo, read by gettext(1).
# Skips (77) where the AT-SPI bus cannot start in a session bus of its own.
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_controls.sh"
. "$1/tests/lib/e2e_faults.sh"
mode=${5:-bare}
e2e_init "$1" "$2" "$3" "$4" "a11y-$mode${TAZRA_TEST_LOCALE:+-${TAZRA_TEST_LOCALE%%_*}}"
if [ "$mode" = wm ]; then
  start_icewm
  wait_icewm
fi
client=$src/tests/app/a11y_tree.py
# Debian's own Python, which python3-pyatspi installs into (a python3 of
# another installation may come first on PATH)
python=/usr/bin/python3
[ -x "$python" ] || python=python3
language=${LANGUAGE:-}
lang_env=()
[ -n "$language" ] && lang_env=(LANGUAGE="$language")
# said TEXT [WORD ...]: TEXT as the program shows it in this language, each
# "%s" in it replaced by the next WORD
said() {
  local text
  text=$(LANGUAGE=$language in_language "$1")
  shift
  while [ $# -gt 0 ] && [[ $text == *%s* ]]; do
    text=${text/\%s/"$1"}
    shift
  done
  printf '%s' "$text"
}

# The controls in their Tab order: where each lies in the layout (x y), and
# the name a screen reader announces ("-": the combo boxes, which say their
# choice).
order="15 45 Font family
15 196 Text
285 50 Width
383 50 Height
495 50 Font color
495 75 3D color
495 101 Shadow color
240 75 3D
326 75 -
240 101 Shadow
372 101 -
240 126 Extra
372 126 -
240 151 Outline
360 151 Outline width
402 151 Outline color
499 151 Letter spacing
260 470 Help
335 470 Create
410 470 Save
485 470 Exit"

# focused: "X,Y<TAB>NAME" of the widget with the main window's focus: the
# place of the window's control that holds it (its nearest ancestor in the
# fixed layout) and its accessible name; empty when no widget has the
# focus. (Each window has a focus widget of its own: the hidden help
# dialog's too.)
focused() {
  awk -F'\t' -v main="$(widgets type=GtkWindow title=Tazra | head -n 1 | field id)" '
    $1 == "kind=widget" {
      id = ""; parent = ""; pos = ""; name = ""; focus = 0; window = ""
      for (i = 2; i <= NF; i++) {
        k = substr($i, 1, index($i, "=") - 1); v = substr($i, index($i, "=") + 1)
        if (k == "id") id = v; else if (k == "parent") parent = v; else if (k == "pos") pos = v
        else if (k == "focus") focus = 1; else if (k == "a11y-name") name = v
        else if (k == "window") window = v
      }
      up[id] = parent; at[id] = pos
      if (focus && window == main) { fid = id; fname = name }
    }
    END {
      if (fid == "") exit
      for (w = fid; w != "" && w != "-1" && at[w] == ""; w = up[w]) {}
      print (w == "" || w == "-1" ? "?" : at[w]) "\t" fname
    }' "$dump"
}

# GTK's accessibility module and its bridge to the AT-SPI bus, where GTK 2
# looks for modules
gtk_module_installed() {
  local f
  for f in /usr/lib/*/gtk-2.0/modules/lib"$1".so /usr/lib/gtk-2.0/modules/lib"$1".so; do
    [ -e "$f" ] && return 0
  done
  return 1
}
for module in gail atk-bridge; do
  gtk_module_installed "$module" || { bad "GTK 2's module $module is installed (scripts/install-deps test)"; finish; }
done

# ---- Tab in reading order ----------------------------------------------------
tazra_start GTK_MODULES="$probe_module:gail" "${lang_env[@]}" || { finish; exit 1; }
probe_at_rest
rows_n=$(printf '%s\n' "$order" | wc -l)
start=$(focused | cut -f1)
index=-1 # where the focus is in the order before the first Tab
n=0
while read -r x y _; do
  [ "$start" = "$(sc "$x"),$(sc "$y")" ] && index=$n
  n=$((n + 1))
done <<<"$order"
expect_true "the focus starts nowhere or on a control of the Tab order (${start:-none})" \
  test -z "$start" -o "$index" -ge 0
[ -z "$start" ] && index=-1
seen=""
for step in $(seq 1 $((rows_n + 1))); do # once round, and back to the first
  index=$(((index + 1) % rows_n))
  line=$(printf '%s\n' "$order" | sed -n "$((index + 1))p")
  read -r x y name <<<"$line"
  want="$(sc "$x"),$(sc "$y")"
  before=$(focused)
  xdotool key --window "$wid" Tab
  moved() { probe_dump && [ "$(focused)" != "$before" ]; }
  wait_for 5 moved
  got=$(focused)
  expect_eq "Tab $step reaches the control at $x,$y" "${got%%$'\t'*}" "$want"
  if [ "$name" != - ]; then
    expect_eq "Tab $step: a screen reader announces it" "${got#*$'\t'}" "$(said "$name")"
  fi
  seen="$seen ${got%%$'\t'*}"
done
tazra_kill

# ---- the tree over the AT-SPI bus -------------------------------------------
if ! command -v dbus-daemon >/dev/null || ! command -v dbus-send >/dev/null; then
  skip_test "no dbus-daemon / dbus-send: the AT-SPI bus cannot start (scripts/install-deps test)"
fi
if ! "$python" -c 'import pyatspi' 2>/dev/null; then
  skip_test "python3 cannot import pyatspi: no AT-SPI client (scripts/install-deps test)"
fi
# the session bus: the test's own, its address on fd 3; dbus-daemon runs
# with HOME in the test's directory, so that it and the buses it starts
# (the AT-SPI bus launcher, its bus and registry) end with the test
mkdir -p "$tmp/session"
env HOME="$tmp/session" XDG_RUNTIME_DIR="$tmp/session" \
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$tmp/session/address" \
  >"$tmp/session/out" 2>"$tmp/session/err" &
e2e_pids="$e2e_pids $!"
wait_for 10 test -s "$tmp/session/address" ||
  skip_test "the session bus does not start: $(head -c 300 "$tmp/session/err")"
bus=$(head -n 1 "$tmp/session/address")
if ! a11y_address=$(DBUS_SESSION_BUS_ADDRESS=$bus timeout 20 dbus-send --session --print-reply=literal \
  --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>&1) || [ -z "${a11y_address// /}" ]; then
  skip_test "the AT-SPI bus cannot start: ${a11y_address:-no address}"
fi
export DBUS_SESSION_BUS_ADDRESS=$bus
bridge_env=(GTK_MODULES="$probe_module:gail:atk-bridge" NO_AT_BRIDGE= DBUS_SESSION_BUS_ADDRESS="$bus")

# read_tree FILE [ROLE NAME]: the window "Tazra" (or the one named by
# $title) as the client reads it into FILE (role, name, description, depth
# a line), once it is on the bus (and holds ROLE named NAME).
read_tree() {
  local file=$1
  shift
  if ! timeout 60 "$python" "$client" "$pid" "${title:-Tazra}" 30 "$@" >"$file" 2>"$file.err"; then
    bad "the client reads the window over the AT-SPI bus ($(head -c 300 "$file.err"))"
    cp "$file" "$artifacts/$test_name-tree.txt" 2>/dev/null
    return 1
  fi
}

# the controls' roles: each of them says what it is for (GTK's images are
# icons, its tree views tables)
control_roles="push button|toggle button|check box|radio button|spin button|text|combo box|table|tree table|tree|image|icon"
unnamed() { awk -F'\t' -v r="^($control_roles)\$" '$1 ~ r && $2 == "" { print $1 " at depth " $4 }' "$1"; }
# count ROLE NAME FILE: the accessibles of that role and name
count() { awk -F'\t' -v r="$1" -v n="$2" '$1 == r && $2 == n' "$3" | wc -l; }
named() { awk -F'\t' -v r="$1" -v n="$2" '$1 == r && $2 == n { print $3; exit }' "$3"; }

tazra_start "${bridge_env[@]}" "${lang_env[@]}" || { finish; exit 1; }
probe_at_rest
tree=$tmp/tree-start
if read_tree "$tree"; then
  mkdir -p "$artifacts" && cp "$tree" "$artifacts/$test_name-tree-start.txt"
  expect_true "the tree holds the window's controls" test "$(awk -F'\t' -v r="^($control_roles)\$" '$1 ~ r' "$tree" | wc -l)" -ge 21
  expect_eq "every push button, toggle, spin button, text, combo, table and image has a name" "$(unnamed "$tree")" ""
  #  role           name (in English: the catalogue's text)
  while IFS=$'\t' read -r role name; do
    name=$(said "$name")
    expect_eq "one $role named \"$name\"" "$(count "$role" "$name" "$tree")" 1
  done <<<"push button	Font color
push button	3D color
push button	Shadow color
push button	Outline color
spin button	Width
spin button	Height
spin button	Outline width
spin button	Letter spacing
text	Text
table	Font family
icon	No logo yet
push button	Help
push button	Create
push button	Save
push button	Exit
check box	3D
check box	Shadow
check box	Extra
check box	Outline"
fi

# ---- after a Create: the image area says which logo it shows ----------------
family=$(selected_family)
create_and_wait
size_head=$(said "Image size: ")
size=$(status_text)
[[ $size == "$size_head"* ]] && size=$(sed -n 's/^\([0-9]* x [0-9]*\).*/\1/p' <<<"${size#"$size_head"}") || size=""
expect_true "Create made a logo (status: $(status_text))" test -n "$size"
if [ -n "$size" ]; then
  tree=$tmp/tree-logo
  logo=$(said "Logo, %s" "$size")
  if read_tree "$tree" icon "$logo"; then
    cp "$tree" "$artifacts/$test_name-tree-logo.txt"
    expect_eq "one image named \"$logo\"" "$(count icon "$logo" "$tree")" 1
    expect_eq "the logo's description tells its text and font" "$(named icon "$logo" "$tree")" \
      "$(said '"%s" in %s' Tazra "$family")"
    expect_eq "no image says there is no logo" "$(count icon "$(said "No logo yet")" "$tree")" 0
    expect_eq "after Create every control still has a name" "$(unnamed "$tree")" ""
  fi
fi

# ---- a gallery: its sheet by the choices it shows ---------------------------
if [ -n "$size" ] && open_gallery "$(said "Lights…")"; then
  if wait_console 1 "Gallery:        light"; then
    # the cells as the program reports them, in the sheet's order
    cells=$(awk '/^Gallery: / { n = NR } { line[NR] = $0 } END { for (i = n; i <= NR; i++) print line[i] }' "$out" |
      sed -n 's/^Cell:           \(.*\) at [0-9]*,[0-9]* [0-9]* x [0-9]*$/\1/p')
    count_cells=$(printf '%s\n' "$cells" | grep -c .)
    title=$(said Lights)
    tree=$tmp/tree-gallery
    sheet=$(said "%s: %s pictures" "$title" "$count_cells")
    if read_tree "$tree" icon "$sheet"; then
      cp "$tree" "$artifacts/$test_name-tree-gallery.txt"
      expect_eq "the sheet tells the choice of each picture, in the sheet's order" \
        "$(named icon "$sheet" "$tree")" "$(printf '%s\n' "$cells" | paste -sd, | sed 's/,/, /g')"
      expect_eq "every control of the gallery has a name" "$(unnamed "$tree")" ""
    fi
    title=
  else
    bad "the Lights gallery reports its sheet"
  fi
fi
tazra_kill

# ---- a first Create that fails: the image area says why there is no logo ----
# ImageMagick taken away from the program's PATH before the Create
tools=$tmp/tools
tool_dir "$tools"
tazra_start "${bridge_env[@]}" "${lang_env[@]}" PATH="$tools" || { finish; exit 1; }
probe_at_rest
rm "$tools/convert" "$tools/composite"
create_and_wait
status=$(status_text)
failed=$(said "Create failed: ")
expect_true "without ImageMagick the Create fails ($status)" test "${status#"$failed"}" != "$status"
if [[ $status == "$failed"* ]]; then
  tree=$tmp/tree-failed
  if read_tree "$tree" icon "$(said "No logo")"; then
    cp "$tree" "$artifacts/$test_name-tree-failed.txt"
    expect_eq "the image area says why there is no logo: the status" "$(named icon "$(said "No logo")" "$tree")" "$status"
    expect_eq "... and no longer that there is none yet" "$(count icon "$(said "No logo yet")" "$tree")" 0
  fi
fi
tazra_kill
finish
