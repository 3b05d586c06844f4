#!/bin/bash
# The programs that tazra runs going wrong under the real window, one case
# per run:
#   imagemagick  convert and composite taken off the PATH after start-up:
#                Create neither hangs nor crashes, says that ImageMagick is
#                missing, and the image area keeps the last good logo, which
#                Save still saves.
#   hang         a convert that sleeps before it draws: the window stays
#                frozen until it ends (there is no time-out, by design); the
#                test measures for how long and what the user sees meanwhile.
#   deprecated   a convert that warns on standard error at every call that
#                it is deprecated (as an ImageMagick 7 built as upstream
#                builds it does): the logo still shows the text typed, the
#                same logo as without the warning, and no font error.
#   player       a sound player that never ends and shrugs off SIGTERM: it
#                runs under a ten-second limit with SIGKILL a second later,
#                no player is left by itself, and Create does not wait for
#                it.
#   ended        the players of a window that ends by Exit, SIGTERM or
#                SIGKILL end with it; its runtime directory goes with it.
# usage: faults_tools.sh SOURCE_DIR TAZRA PROBE_MODULE X_CLOSE CASE   (under tests/lib/with-xvfb)
set -u
. "$1/tests/lib/check.sh"
. "$1/tests/lib/e2e.sh"
. "$1/tests/lib/e2e_faults.sh"
e2e_init "$1" "$2" "$3" "$4" "faults-tools-$5"
case_name=$5

now_ms() { echo $(($(date +%s%N) / 1000000)); }
seconds() { awk -v ms="$1" 'BEGIN { printf "%.1f", ms / 1000 }'; }
top_image_file() { readlink -f "$stage/tazra.png"; }

# ---- ImageMagick taken away -----------------------------------------------------
imagemagick_case() {
  local tools=$tmp/tools
  tool_dir "$tools"
  sound_spy
  [ -x "$tmp/bin/mpg123" ] && ln -s "$tmp/bin/mpg123" "$tools/mpg123"
  tazra_start PATH="$tools" || return 1
  probe_at_rest
  type_text "Last good"
  create_and_wait || return 1
  local logo sum pixels
  logo=$(top_image_file)
  sum=$(md5sum <"$logo")
  pixels=$(image_pixels)
  expect_match "a logo is made while ImageMagick is there" "$(status_text)" '^Image size: [0-9]+ x [0-9]+$'
  shot_area $image_box "$tmp/good.png"
  local sounds_before
  sounds_before=$(grep -c . "$sounds")

  rm "$tools/convert" "$tools/composite"
  type_text "Never drawn"
  local t0 took
  t0=$(now_ms)
  create_and_wait || { bad "without ImageMagick, Create ends, the window answering again"; return 1; }
  took=$(($(now_ms) - t0))
  echo "     (the Create without ImageMagick took $(seconds "$took") s and said: $(status_text))"
  ok "without ImageMagick, Create ends, the window answering again (in $(seconds "$took") s)"
  expect_true "... and the program goes on" alive
  expect_match "... and the status label says that ImageMagick's convert is missing" "$(status_text)" \
    '^Create failed: .*convert.*(not found|cannot be found|no longer)'
  expect_eq "... the result link still names the last good logo" "$(top_image_file)" "$logo"
  expect_eq "... which is unchanged" "$(md5sum <"$logo")" "$sum"
  expect_eq "... the image area holds one image widget" "$(image_boxes | grep -c .)" 1
  expect_eq "... and it shows the last good logo" "$(image_pixels)" "$pixels"
  shot_area $image_box "$tmp/after.png"
  expect_eq "... on the screen too" "$(pixels_differ "$tmp/good.png" "$tmp/after.png")" 0
  if [ -n "$real_mpg123" ]; then
    # "open" may play for the attempt; "shuffle" marks a logo made
    expect_eq "... and plays no closing sound" \
      "$(tail -n +$((sounds_before + 1)) "$sounds" | grep -c shuffle)" 0
  fi

  save_and_wait || return 1
  local target
  target=$(save_target)
  expect_eq "Save without ImageMagick: it is not refused" "$(save_said | grep -c '^Save failed')" 0
  expect_true "Save without ImageMagick: the file is the last good logo" cmp -s "$target" "$logo"
  expect_match "Save without ImageMagick: the log line tells the text of that logo" \
    "$(tail -n 1 "$home/tazra/log/tazra.log")" '\|Text: Last good\|'
}

# ---- a convert that hangs ----------------------------------------------------------
# The stand-in convert, once armed, sleeps before it runs the real one; it
# tells when it starts sleeping (the file "sleeping") and when it wakes.
hang_case() {
  local secs=${FAULTS_HANG_SECONDS:-20} hang=$tmp/hang
  mkdir -p "$hang"
  cat >"$hang/convert" <<EOF
#!/bin/sh
if mv '$hang/arm' '$hang/sleeping' 2>/dev/null; then
  sleep $secs
  echo \$((\$(date +%s%N) / 1000000)) >'$hang/woke'
fi
exec /usr/bin/convert "\$@"
EOF
  chmod +x "$hang/convert"
  sound_spy
  tazra_start PATH="$hang:$spy_path" || return 1
  probe_at_rest
  shot_area $image_box "$tmp/before.png"

  : >"$hang/arm"
  local t_click t_sleep t_answer n=0 ask=$((probe_no + 1000))
  t_click=$(now_ms)
  click_create
  wait_for 10 test -e "$hang/sleeping" || { bad "the armed convert starts"; return 1; }
  t_sleep=$(now_ms)
  # one request to the probe, answered as soon as the main loop runs again
  printf '%s\n' "$ask" >"$probe/ask"
  # what the user sees while convert sleeps: the busy image over the image
  # area, and a click and a key that do nothing yet
  shot_area $image_box "$tmp/during.png"
  shot_area $entry_box "$tmp/entry-before-key.png"
  click_entry
  xdotool key --clearmodifiers End Z
  shot_area $entry_box "$tmp/entry-after-key.png"
  until [ -f "$probe/answer-$ask" ]; do
    n=$((n + 1))
    [ "$n" -ge $(((secs + 30) * 100)) ] && break
    sleep 0.01
  done
  t_answer=$(now_ms)
  [ -f "$probe/answer-$ask" ] || { bad "the window answers again within $((secs + 30)) s"; return 1; }
  local woke frozen
  woke=$(cat "$hang/woke" 2>/dev/null || echo 0)
  frozen=$((t_answer - t_click))
  echo "     (a convert that sleeps $secs s: the window answered $(seconds "$frozen") s after the click," \
    "$(seconds $((t_answer - t_sleep))) s after convert began to sleep, $(seconds $((t_answer - woke))) s after it woke)"
  expect_true "the window answers only after the sleeping convert has ended: nothing cuts it short" \
    test "$woke" -gt 0 -a "$t_answer" -ge "$woke"
  expect_true "... and soon after it (within 10 s)" test $((t_answer - woke)) -lt 10000
  expect_true "while convert sleeps, the busy image covers the image area" \
    test "$(pixels_differ "$tmp/before.png" "$tmp/during.png")" -gt 500
  expect_eq "while convert sleeps, a typed key does not show" \
    "$(pixels_differ "$tmp/entry-before-key.png" "$tmp/entry-after-key.png")" 0
  wait_console 2 "$dashes" || bad "the Create ends its report"
  probe_at_rest
  expect_match "after the wait the Create shows its logo" "$(status_text)" '^Image size: [0-9]+ x [0-9]+$'
  expect_eq "... the busy image is gone" "$(image_boxes | grep -c .)" 1
  expect_eq "... and the key typed meanwhile reached the entry" "$(entry_text)" "TazraZ"
}

# ---- a convert that warns at every call ----------------------------------------------
# The stand-in says what upstream's ImageMagick 7 says at every "convert"
# while $warn/armed exists, then runs the real one.
deprecated_case() {
  local warn=$tmp/warn
  mkdir -p "$warn"
  cat >"$warn/convert" <<EOF
#!/bin/sh
[ -e '$warn/armed' ] &&
  echo 'WARNING: The convert command is deprecated in IMv7, use "magick" instead of "convert" or "magick convert"' >&2
exec /usr/bin/convert "\$@"
EOF
  chmod +x "$warn/convert"
  silent_player
  tazra_start PATH="$warn:$silent_path" || return 1
  probe_at_rest
  type_text "Warned Text" || return 1
  : >"$warn/armed"
  create_and_wait || return 1
  local warned=$tmp/warned.png
  cp "$(top_image_file)" "$warned"
  expect_match "with the warning, Create shows a logo" "$(status_text)" '^Image size: [0-9]+ x [0-9]+$'
  expect_eq "... takes no font-error path" "$(console_count FONTERROR)" 0
  # the one command said something, so the staged chain drew the logo:
  # the base image, 3D and shadow each say it, on the console, and none of
  # it reaches standard error as it is
  expect_eq "... and puts each stage's warning on the console" \
    "$(console_count 'CONVERT SAID:   WARNING: The convert command is deprecated')" 3
  expect_eq "... and none on standard error" "$(grep -c 'WARNING: The convert command' "$err")" 0
  rm "$warn/armed"
  create_and_wait || return 1
  expect_eq "... and the logo is the one of the text typed, as without the warning" \
    "$(compare -metric AE "$warned" "$(top_image_file)" null: 2>&1)" 0
}

# ---- a player that never ends -------------------------------------------------------
player_case() {
  local player=$tmp/player players=$tmp/players
  mkdir -p "$player"
  : >"$players"
  cat >"$player/mpg123" <<EOF
#!/bin/sh
# never ends by itself, and ignores SIGTERM: only SIGKILL stops it
echo "\$\$ \$PPID \$((\$(date +%s%N) / 1000000)) \$*" >>'$players'
tr '\\0' ' ' </proc/\$PPID/cmdline >'$player/above-'\$\$
trap '' TERM HUP INT
while :; do sleep 0.2; done
EOF
  chmod +x "$player/mpg123"
  tazra_start PATH="$player:$PATH" || return 1
  probe_at_rest

  local t0 took
  t0=$(now_ms)
  create_and_wait || return 1
  took=$(($(now_ms) - t0))
  # a process that has ended but is not yet reaped (a zombie, which waits
  # here for the machine's first process) no longer runs
  runs() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" != Z ]; }
  running() { local p pp rest; while read -r p pp rest; do runs "$p" && echo "$p"; done <"$players"; }
  expect_eq "Create starts the player for \"open\" and for \"shuffle\"" \
    "$(cut -d' ' -f4- "$players" | paste -sd'|')" "$src/data/open.mp3|$src/data/shuffle.mp3"
  expect_true "Create is over ($(seconds "$took") s) while its players still run: it does not wait for them" \
    test -n "$(running)"
  save_and_wait
  expect_eq "Save starts the player for \"chime\"" "$(tail -n 1 "$players" | cut -d' ' -f4-)" "$src/data/chime.mp3"
  # each player runs under a timeout of ten seconds, which kills it one
  # second after it ignored SIGTERM (as the command line above it says),
  # and both go by themselves
  local p pp started file bound
  while read -r p pp started file; do
    bound=$(cat "$player/above-$p")
    expect_eq "the player $p runs under a timeout of 10 s, SIGKILL 1 s later" "$bound" "timeout -k 1 10 mpg123 $file "
    gone_both() { ! runs "$p" && ! runs "$pp"; }
    expect_true "the player $p and its timeout $pp go by themselves" wait_for 60 gone_both
    echo "     (player $p: gone $(seconds $(($(now_ms) - started))) s after it started, or earlier)"
  done <"$players"
  expect_true "the program goes on" alive
}

# ---- the players of a window that ends ---------------------------------------------
# However the window ends (Exit, SIGTERM, SIGKILL), the players it started
# end with it: the never-ending one too, and its timeout. A window that
# ends takes the runtime directory's "tazra" with it when it was the last;
# one that is killed cannot, and the next window's end does.
ended_case() {
  local player=$tmp/player players=$tmp/players
  mkdir -p "$player"
  cat >"$player/mpg123" <<EOF
#!/bin/sh
echo "\$\$ \$PPID" >>'$players'
trap '' TERM HUP INT
while :; do sleep 0.2; done
EOF
  chmod +x "$player/mpg123"
  runs() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" != Z ]; }
  running() { local p pp; while read -r p pp; do runs "$p" && echo "$p"; runs "$pp" && echo "$pp"; done <"$players"; }
  none_running() { [ -z "$(running)" ]; }
  local how t0
  for how in Exit TERM KILL; do
    : >"$players"
    tazra_start PATH="$player:$PATH" || return 1
    probe_at_rest
    create_and_wait || return 1
    wait_for 10 sh -c '[ "$(wc -l <"$1")" -ge 2 ]' sh "$players"
    expect_eq "[$how] Create started two players" "$(wc -l <"$players")" 2
    expect_true "[$how] and they run" test -n "$(running)"
    t0=$(now_ms)
    case $how in
    Exit) click_exit ;;
    *) kill -"$how" "$pid" ;;
    esac
    tazra_wait_exit 10
    expect_true "[$how] the window has ended ($status)" test "$status" != running
    expect_true "[$how] no player or timeout is left 3 s after the window ended ($(running))" wait_for 3 none_running
    echo "     ([$how] the last of them was gone $(seconds $(($(now_ms) - t0))) s after the window was told to end)"
    if [ "$how" = KILL ]; then
      expect_true "[$how] the killed window's directory stays in \$XDG_RUNTIME_DIR/tazra" test -d "$xdg/tazra/window-$pid"
      # the next window of the same runtime directory removes it, and goes with it
      local killed_xdg=$xdg killed=$pid
      tazra_start PATH="$player:$PATH" XDG_RUNTIME_DIR="$killed_xdg" || return 1
      probe_at_rest
      expect_eq "[$how] the next window removed the killed one's directory" "$(ls "$killed_xdg/tazra")" "window-$pid"
      expect_true "[$how] ... of window $killed" test ! -e "$killed_xdg/tazra/window-$killed"
      click_exit
      tazra_wait_exit 10
      expect_eq "[$how] and its end leaves the runtime directory empty" "$(ls -A "$killed_xdg")" ""
    else
      expect_eq "[$how] the runtime directory is left empty" "$(ls -A "$xdg")" ""
    fi
  done
}

case $case_name in
imagemagick) imagemagick_case ;;
hang) hang_case ;;
deprecated) deprecated_case ;;
player) player_case ;;
ended) ended_case ;;
*)
  echo "faults_tools.sh: no case \"$case_name\" (imagemagick, hang, deprecated, player, ended)" >&2
  exit 2
  ;;
esac
tazra_kill
finish
