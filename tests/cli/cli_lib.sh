# cli_lib.sh - what the tazra-render tests share. Source it with the
# program's path as $1 (and sig_default's as $2): it makes a private
# working directory (removed at the end) and points the program's work
# directories into it, so what a run leaves behind can be seen.
# shellcheck source=../lib/check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/check.sh"
R=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
SIG_DEFAULT=
[ -n "${2:-}" ] && SIG_DEFAULT=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/tazra-cli-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_CACHE_HOME=$work/cache
cd "$work" || exit 1

size_of() { identify -format '%wx%h' "$1" 2>/dev/null; }
same_image() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# true when no work directory is left in the runtime directory
no_work_left() { [ -z "$(ls -A "$XDG_RUNTIME_DIR")" ]; }
# procs_matching REGEX: the pids whose command lines match (from /proc, so
# no procps is needed), ours excluded
procs_matching() {
  local d args
  for d in /proc/[0-9]*; do
    [ "${d#/proc/}" = "$BASHPID" ] && continue
    { mapfile -d '' args <"$d/cmdline"; } 2>/dev/null || continue
    [[ "${args[*]}" =~ $1 ]] && echo "${d#/proc/}"
  done
  return 0
}
# the processes (ImageMagick's among them) that work in our runtime directory
commands_left() { procs_matching "convert.*$XDG_RUNTIME_DIR|sh -c.*$XDG_RUNTIME_DIR"; }
no_commands_left() { [ -z "$(commands_left)" ]; }

# refusing_convert DIR OPTION VALUE: makes DIR/convert, a stand-in for
# ImageMagick's convert that refuses a command holding OPTION VALUE as two
# arguments in a row (as this ImageMagick would refuse an effect it does
# not have: a message on standard error, status 1, nothing written) and
# runs the real convert for every other command. Put DIR first on PATH.
refusing_convert() {
  local real=/usr/bin/convert
  [ -x "$real" ] || real=$(command -v convert)
  mkdir -p "$1"
  cat >"$1/convert" <<END
#!/bin/bash
prev=
for a in "\$@"; do
  if [ "\$prev" = '$2' ] && [ "\$a" = '$3' ]; then
    echo "convert: unrecognized option value \\\`\$a' @ error/convert.c/ConvertImageCommand/1294." >&2
    exit 1
  fi
  prev=\$a
done
exec '$real' "\$@"
END
  chmod +x "$1/convert"
}
