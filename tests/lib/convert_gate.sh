# convert_gate.sh - holds one run of ImageMagick's convert until the test
# lets it go, so that a test can act while the program is inside its
# commands (a click or typing during a Create) without relying on how long
# the commands take. Source it after check.sh and e2e.sh:
#
#   convert_gate                 puts the gate's convert first on $PATH: pass
#                                PATH="$gate_path" to tazra_start
#   gate_close                   the next convert started will wait
#   gate_wait_held [SECONDS]     waits until a convert waits (10 s)
#   gate_open                    lets the waiting convert run
#
# The gate's convert is a shell script that, when the gate is closed, takes
# the closing for itself (so only one run waits), waits on a FIFO and then
# runs the real ImageMagick convert with its arguments unchanged; when the
# gate is open it runs it at once. It writes nothing to standard output or
# error, so what the program captures is ImageMagick's own output. The real
# convert is /usr/bin/convert, where Debian's ImageMagick puts it (not a
# stand-in that an earlier PATH entry may hold).

# convert_gate [PATH]: makes the gate in $tmp/gate; its convert comes before
# PATH (default $PATH) in $gate_path.
convert_gate() {
  gate=$tmp/gate
  mkdir -p "$gate/bin"
  local real=/usr/bin/convert
  [ -x "$real" ] || real=$(command -v convert)
  mkfifo "$gate/release"
  cat >"$gate/bin/convert" <<EOF
#!/bin/sh
if mv '$gate/hold' '$gate/held' 2>/dev/null; then
  read -r _ <'$gate/release'
fi
exec '$real' "\$@"
EOF
  chmod +x "$gate/bin/convert"
  gate_path=$gate/bin:${1:-$PATH}
}

gate_close() {
  rm -f "$gate/held"
  : >"$gate/hold"
}

gate_wait_held() {
  local limit=$((${1:-10} * 200)) n=0
  until [ -e "$gate/held" ]; do
    n=$((n + 1))
    [ "$n" -ge "$limit" ] && return 1
    sleep 0.005
  done
}

# gate_open: releases the convert that waits (fails when none takes the
# release within 10 s) and opens the gate for the ones after it.
gate_open() {
  rm -f "$gate/hold"
  [ -e "$gate/held" ] || return 0
  timeout 10 sh -c 'echo go >"$1"' sh "$gate/release" || return 1
  rm -f "$gate/held"
}
