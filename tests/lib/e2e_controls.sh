# e2e_controls.sh - setting the window's controls the way a user does, for
# end-to-end tests that change many settings in a row. Source it after
# check.sh and e2e.sh (it uses their probe, scale and click helpers):
#
#   click_quick X Y W H               click_control without xdotool's pause
#   click_at X Y                      the same at a place of the window
#   probe_now [SECONDS]               a fresh dump in $dump, polled quickly
#   popup_count                       mapped pop-up windows in $dump
#   menu_choose LABEL                 clicks an item of the mapped menu
#   combo_pick X Y W H ITEM [keys|popup]
#                                     chooses ITEM (a name, or an index) of
#                                     a combo box;
#                                     $popup_ms: how long its pop-up took
#   spin_type X Y W H DIGITS [Tab|Return]
#                                     types a number (a minus sign may
#                                     lead) into a spin button
#   entry_type X Y W H TEXT           replaces the text of an entry
#   color_pick X Y W H #RRGGBB        gives a color button that color
#                                     through its color selection dialog
#
# A helper waits where its next input depends on the program (a pop-up
# mapped or gone); none sleeps to synchronise. None checks that the control
# took the value: the caller looks at the result through the probe, the
# console or the log.

# click_quick X Y W H: a left click in the middle of the control that the
# layout puts at X, Y with size W x H, like click_control, without the 100 ms
# that xdotool waits after a click by default, and without waiting for the
# pointer to move: xdotool's --sync waits about 15 s when the pointer is at
# the place already (a second click on the same button). The server takes
# the move and the click in their order, so the click lands at the place.
click_quick() {
  local cx cy
  cx=$(($(sc "$1") + $(sc "$3") / 2))
  cy=$(($(sc "$2") + $(sc "$4") / 2))
  xdotool mousemove --window "$wid" "$cx" "$cy" click --delay 0 1
}

# click_at X Y: the same quick click at X, Y of the window (pixels), as
# widget_middle gives the place of a control found by its label.
click_at() { xdotool mousemove --window "$wid" "$1" "$2" click --delay 0 1; }

# probe_now [SECONDS]: like probe_dump, but polls for the answer every 5 ms,
# for tests that dump the window hundreds of times; the dump before is
# removed. The program answers from its main loop or from a handler's event
# pumping, so a handler that runs long delays the answer. Fails when none
# comes in SECONDS (10).
probe_now() {
  local limit=${1:-10}
  probe_no=$((probe_no + 1))
  dump=$probe/answer-$probe_no
  if ! timeout "$limit" sh -c 'printf "%s\n" "$1" >"$2"' sh "$probe_no" "$probe/ask"; then
    bad "the program takes a probe request (is it running? $(alive && echo yes || echo no))"
    dump=/dev/null
    return 1
  fi
  local n=0
  until [ -f "$dump" ]; do
    n=$((n + 1))
    if [ "$n" -ge $((limit * 200)) ]; then
      bad "the program answers the probe within $limit s (is it running? $(alive && echo yes || echo no))"
      dump=/dev/null
      return 1
    fi
    sleep 0.005
  done
  rm -f "$probe/answer-$((probe_no - 1))"
}

# popup_count: how many menus are mapped in top-level windows of their own
# in $dump (a combo box's open pop-up; a tooltip window holds no menu).
popup_count() {
  awk -F'\t' '$1 == "kind=widget" && $3 == "parent=-1" { top[substr($2, 4)] = 1 }
    $1 == "kind=widget" && $4 == "type=GtkMenu" && $0 ~ /\tmapped=1/ && (substr($3, 8) in top) { n++ }
    END { print n + 0 }' "$dump"
}

# mapped_tops: the mapped top-level windows and every menu in $dump, with
# the main loop's depth and the time, for a failure's story.
mapped_tops() {
  local what
  what=$(awk -F'\t' 'function f(name,   i) { for (i = 2; i <= NF; i++) if (index($i, name "=") == 1) return $i; return "" }
    $1 == "kind=info" { print f("depth") }
    $1 == "kind=widget" && (($3 == "parent=-1" && $0 ~ /\tmapped=1/) || $4 == "type=GtkMenu") { print $2, $3, $4, f("visible"), f("mapped") }' "$dump" |
    paste -sd';')
  echo "$what; at $(date +%T.%N)"
}

# wait_popup N: waits until N pop-ups are mapped, 20 s at most (a loaded
# machine can be slow to map a menu); sets $popup_ms to the time it took.
wait_popup() {
  local t0 limit
  t0=$(date +%s%N)
  limit=$((t0 + 20000000000))
  until probe_now && [ "$(popup_count)" = "$1" ]; do
    [ "$(date +%s%N)" -ge "$limit" ] && return 1
  done
  popup_ms=$((($(date +%s%N) - t0) / 1000000))
}

# menu_choose LABEL: clicks the item LABEL of the mapped menu
menu_choose() {
  local menu win xid item
  menu=$(widgets type=GtkMenu mapped=1 | tail -n 1)
  win=$(field window <<<"$menu")
  xid=$(widgets "id=$win" | field xid)
  item=$(widgets "text=$1" "window=$win" | field parent)
  xdotool mousemove --window "$xid" $(in_dialog "$win" "id=$item") click 1
}

# combo_pick X Y W H ITEM [keys|popup]: chooses ITEM, an item's name or
# its index (from 0), of the combo box that the layout puts at X, Y with
# size W x H, starting from the
# item the probe last saw active. A click opens the pop-up; "keys" closes
# it with Escape and steps the focused combo box with Home or End and Down
# or Up, "popup" steps the pop-up's own selection the same way and takes it
# with Return. Either way the shorter road is taken, from the top or from
# the bottom.
combo_pick() {
  local x=$1 y=$2 w=$3 h=$4 want=$5 how=${6:-keys} items count k keys=()
  items=$(at "$x" "$y" type=GtkComboBox | field items)
  count=$(awk -F'|' '{ print NF }' <<<"$items")
  if ! [[ $want =~ ^[0-9]+$ ]]; then # an item's name
    local name=$want
    want=$(awk -F'|' -v n="$name" '{ for (i = 1; i <= NF; i++) if ($i == n) { print i - 1; exit } }' <<<"$items")
    [ -n "$want" ] || { bad "the combo box at $x,$y offers \"$name\" ($items)"; return 1; }
  fi
  if [ "$want" -lt $((count - want)) ]; then
    keys=(Home)
    for ((k = 0; k < want; k++)); do keys+=(Down); done
  else
    keys=(End)
    for ((k = count - 1; k > want; k--)); do keys+=(Up); done
  fi
  click_quick "$x" "$y" "$w" "$h"
  if ! wait_popup 1; then
    bad "the combo box at $x,$y opens its pop-up (mapped: $(mapped_tops))"
    xdotool key Escape
    return 1
  fi
  local opened_ms=$popup_ms
  if [ "$how" = popup ]; then
    # as below: the window's requests that took the keyboard for the
    # pop-up reach the X server before the keys do
    probe_now
    xdotool key --delay 1 "${keys[@]}" Return
    wait_popup 0 || { bad "the pop-up of the combo box at $x,$y closes on Return (mapped: $(mapped_tops))"; return 1; }
  else
    xdotool key Escape
    wait_popup 0 || { bad "the pop-up of the combo box at $x,$y closes on Escape (mapped: $(mapped_tops))"; return 1; }
    # one more answer from the window's main loop, which sends its requests
    # to the X server (the release of the pop-up's keyboard grab among them)
    # before it waits again: keys that come before that release go to the
    # closed pop-up and are lost
    probe_now
    xdotool key --delay 1 "${keys[@]}"
  fi
  popup_ms=$opened_ms
}

# spin_type X Y W H DIGITS [Tab|Return]: clicks into the text of the spin
# button at X, Y (left of its arrows), selects all of it, types the DIGITS
# and ends with Tab (the focus moves on) or Return (the spin button takes the
# value and keeps the focus); one xdotool run, so the keys follow the click
# at once.
spin_type() {
  local cx cy k digits=()
  cx=$(($(sc "$1") + $(sc "$3") / 3))
  cy=$(($(sc "$2") + $(sc "$4") / 2))
  for ((k = 0; k < ${#5}; k++)); do
    case ${5:k:1} in -) digits+=(minus) ;; *) digits+=("${5:k:1}") ;; esac
  done
  xdotool mousemove --window "$wid" "$cx" "$cy" click --delay 0 1 key --delay 1 ctrl+a "${digits[@]}" "${6:-Tab}"
}

# entry_type X Y W H TEXT: clicks into the entry at X, Y, selects all of its
# text and types TEXT over it.
entry_type() {
  click_quick "$1" "$2" "$3" "$4"
  xdotool key --delay 1 ctrl+a BackSpace
  [ -n "$5" ] && xdotool type --delay 1 "$5"
  return 0
}

# color_dialog TITLE: the mapped color selection dialog titled TITLE in
# $dump, as "ID XID" (nothing when there is none).
color_dialog() {
  widgets type=GtkColorSelectionDialog mapped=1 "title=$1" | awk -F'\t' '{
    for (i = 1; i <= NF; i++) { k = substr($i, 1, index($i, "=") - 1); v[k] = substr($i, index($i, "=") + 1) }
    print v["id"], v["xid"]; exit }'
}

# in_dialog ID NAME=value ...: the middle of the first mapped widget of the
# dialog with that id that holds the fields, as "X Y" in the dialog's window.
in_dialog() {
  local id=$1
  shift
  widgets "window=$id" mapped=1 "$@" | awk -F'\t' '{
    for (i = 1; i <= NF; i++) { k = substr($i, 1, index($i, "=") - 1); v[k] = substr($i, index($i, "=") + 1) }
    split(v["top"], t, ","); split(v["alloc"], a, ",")
    print t[1] + int(a[3] / 2), t[2] + int(a[4] / 2); exit }'
}

# color_pick X Y W H #RRGGBB: gives the color button that the layout puts at
# X, Y with size W x H the color #RRGGBB the way a user does: a click opens
# its color selection dialog (the one titled as the button), the hex value
# is typed into its "Color name" entry and taken with Return, and once the
# selection shows that color the dialog's OK button is clicked. Waits for the
# dialog to open, for the selection to take the value and for the dialog to
# close (20 s of polls each at most).
color_pick() {
  local x=$1 y=$2 w=$3 h=$4 hex=$5 title want found="" entry ok
  title=$(at "$x" "$y" type=GtkColorButton | field title)
  # the selection's color: each 8-bit channel widened to 16 bits
  want=$(awk -v c="${hex#\#}" 'BEGIN { c = toupper(c); for (i = 1; i <= 5; i += 2) s = s substr(c, i, 2) substr(c, i, 2); print "#" s }')
  dialog_open() { probe_now && found=$(color_dialog "$title") && [ -n "$found" ]; }
  dialog_shows() { probe_now && [ "$(widgets "window=${found% *}" type=GtkColorSelection | field color)" = "$want" ]; }
  dialog_closed() { probe_now && [ -z "$(color_dialog "$title")" ]; }
  click_quick "$x" "$y" "$w" "$h"
  wait_for 20 dialog_open || { bad "the color button \"$title\" opens its dialog (mapped: $(mapped_tops))"; return 1; }
  local id=${found% *} xid=${found#* }
  entry=$(in_dialog "$id" type=GtkEntry)
  ok=$(in_dialog "$id" type=GtkButton label=gtk-ok)
  if [ -z "$entry" ] || [ -z "$ok" ]; then
    bad "the dialog \"$title\" shows its color name entry and its OK button (entry: $entry; OK: $ok)"
    return 1
  fi
  # one xdotool run: the keys follow the click into the entry at once
  xdotool windowfocus "$xid" mousemove --window "$xid" ${entry% *} ${entry#* } click --delay 0 1 \
    key --delay 1 ctrl+a BackSpace type --delay 1 "$hex"
  xdotool key Return
  wait_for 20 dialog_shows || {
    bad "the dialog \"$title\" takes $hex (it shows $(widgets "window=$id" type=GtkColorSelection | field color))"
    xdotool key Escape # the dialog would stand in the way of the next steps
    return 1
  }
  xdotool mousemove --window "$xid" ${ok% *} ${ok#* } click --delay 0 1
  wait_for 20 dialog_closed || { bad "the dialog \"$title\" closes on OK (mapped: $(mapped_tops))"; return 1; }
  xdotool windowfocus "$wid" 2>/dev/null
  return 0
}

# open_gallery LABEL: the image area's menu, then its item LABEL
open_gallery() {
  local menu win xid item
  xdotool mousemove --window "$wid" "$(sc ${image_middle% *})" "$(sc ${image_middle#* })" click 3
  wait_popup 1 || { bad "the menu opens for \"$1\""; return 1; }
  menu=$(widgets type=GtkMenu mapped=1 | tail -n 1)
  win=$(field window <<<"$menu")
  xid=$(widgets "id=$win" | field xid)
  item=$(widgets "text=$1" "window=$win" | field parent)
  xdotool mousemove --window "$xid" $(in_dialog "$win" "id=$item") click 1
  wait_popup 0
}
