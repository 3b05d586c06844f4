#!/bin/bash
# test_outputs.sh TAZRA_RENDER - what stands at the -o path decides how the
# logo is written, as with a GNU tool: a new name, a file of mode 600 (the
# mode stays), another user's file (owner and mode stay, as root), a
# symbolic link (its target gets the logo, the link stays), a FIFO read by
# cat, standard output piped to identify (the report on standard error), and
# the failures: a directory standing where the file goes, a missing
# directory, a read-only directory, a full device, a FIFO that nobody reads
# and a socket (no waiting for either), a full disk (which names the
# directory). A standard output that is closed or full is an error. A failure exits 1 with
# the system's reason and leaves the old file and no temporary behind; a
# file we may write in a read-only directory is written in place.
set -u
source "$(dirname "$0")/cli_lib.sh"
. "$(dirname "$0")/../lib/fonts/fonts.sh"

is_png() { [ "$(identify -format '%m' "$1" 2>/dev/null)" = PNG ]; }
no_temporary() { [ -z "$(find "$work" -name '.tazra-*' -print -quit)" ]; }
mode_of() { stat -c '%a' "$1"; }

umask 022
"$R" --no-3d --no-shadow -o reference.png Tazra >/dev/null || { bad "the reference logo"; finish; }

# ---- the targets that take the logo ------------------------------------------
"$R" --no-3d --no-shadow -o new.png Tazra >/dev/null 2>err.txt
expect_eq "a new name: exit 0" $? 0
expect_true "a new name: the logo" same_image new.png reference.png
expect_eq "a new name: the mode of a new file" "$(mode_of new.png)" 644

echo old >private.png
chmod 600 private.png
"$R" --no-3d --no-shadow -o private.png Tazra >/dev/null 2>err.txt
expect_eq "a file of mode 600: exit 0" $? 0
expect_true "a file of mode 600: the logo" same_image private.png reference.png
expect_eq "a file of mode 600: still 600" "$(mode_of private.png)" 600

echo old >target.png
ln -s target.png link.png
"$R" --no-3d --no-shadow -o link.png Tazra >/dev/null 2>err.txt
expect_eq "a symbolic link: exit 0" $? 0
expect_true "a symbolic link: it is still a link" test -L link.png
expect_eq "a symbolic link: it still names its target" "$(readlink link.png)" target.png
expect_true "a symbolic link: the target has the logo" same_image target.png reference.png

mkfifo pipe
cat pipe >from_pipe.png &
reader=$!
"$R" --no-3d --no-shadow -o pipe Tazra >/dev/null 2>err.txt
status=$?
expect_eq "a FIFO: exit 0 ($(cat err.txt))" "$status" 0
wait "$reader"
expect_true "a FIFO: it is still a FIFO" test -p pipe
expect_true "a FIFO: cat read the logo" same_image from_pipe.png reference.png

"$R" --no-3d --no-shadow -o - Tazra 2>report.txt | identify -format '%m %wx%h' - >identified.txt 2>&1
expect_eq "-o - piped to identify: a PNG of the logo's size" "$(cat identified.txt)" "PNG $(size_of reference.png)"
"$R" --no-3d --no-shadow -o - Tazra >stdout.png 2>report.txt
expect_true "-o -: standard output holds the logo alone" same_image stdout.png reference.png
expect_true "-o -: the report goes to standard error" grep -q '^GTK font name:  DejaVu Sans$' report.txt
expect_true "-o -: no file named -" test ! -e ./-

if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  echo old >theirs.png
  chown nobody theirs.png
  chmod 640 theirs.png
  "$R" --no-3d --no-shadow -o theirs.png Tazra >/dev/null 2>err.txt
  expect_eq "another user's file (as root): exit 0" $? 0
  expect_eq "another user's file: owner and mode stay" "$(stat -c '%U %a' theirs.png)" "nobody 640"
  expect_true "another user's file: the logo" same_image theirs.png reference.png
fi

# ---- the targets that cannot take it: exit 1, the reason, nothing changed ----
mkdir -p into/tazra.png
echo old >kept.png
# each row: the -o argument => a text the message must hold
while IFS= read -r row; do
  target=${row% => *}
  reason=${row##* => }
  "$R" --no-3d --no-shadow -o "$target" Tazra >/dev/null 2>err.txt
  status=$?
  expect_eq "[-o $target] exits 1" "$status" 1
  expect_true "[-o $target] says '$reason': $(cat err.txt)" grep -qF -- "$reason" err.txt
  expect_eq "[-o $target] one line on standard error" "$(wc -l <err.txt)" 1
  expect_true "[-o $target] no temporary file left" no_temporary
done <<'EOF'
into => it is a directory
missing/logo.png => No such file or directory
/dev/full => No space left on device
EOF
expect_true "a directory in the way stays a directory" test -d into/tazra.png

# a FIFO that no program reads, or a link to one, or a socket: the run does
# not wait for a reader for good; it says why within seconds (timeout's 124
# would be a hang)
mkfifo lonely
ln -s lonely lonely-link.png
specials=(lonely "no program reads from the FIFO" lonely-link.png "no program reads from the FIFO")
if command -v python3 >/dev/null; then
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' sock
  specials+=(sock "it is a socket, not a regular file")
fi
for ((i = 0; i < ${#specials[@]}; i += 2)); do
  target=${specials[i]} reason=${specials[i + 1]}
  timeout 60 "$R" --no-3d --no-shadow -o "$target" Tazra >/dev/null 2>err.txt
  expect_eq "[-o $target, no reader] exits 1, without waiting for one" $? 1
  expect_true "[-o $target] says '$reason': $(cat err.txt)" grep -qF -- "$reason" err.txt
  expect_eq "[-o $target] one line on standard error" "$(wc -l <err.txt)" 1
done
expect_true "the FIFO stays a FIFO" test -p lonely

# a full disk names the directory that has no room: a new file, and a file
# written in place (as nobody, in a directory they may not write), which
# keeps its old bytes (as root, on a small tmpfs of a mount namespace)
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && id nobody >/dev/null 2>&1; then
  mkdir -m 755 full
  chmod 755 "$work"
  fonts_copy_into "$work/fonts-for-everyone"
  cp "$R" "$work/tazra-render-copy"
  chmod 755 "$work/tazra-render-copy"
  mkdir -m 777 full_tmp
  unshare -m sh -c '
    mount -t tmpfs -o size=256k,mode=755 tmpfs full || exit 99
    echo old >full/open.png
    chmod 666 full/open.png
    cat /dev/zero >full/ballast 2>/dev/null
    "$1" --no-3d --no-shadow -o full/logo.png Tazra >/dev/null 2>new.err
    echo $? >new.status
    setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_RUNTIME_DIR= TMPDIR="$2"       "$1" --no-3d --no-shadow -o full/open.png Tazra >/dev/null 2>open.err
    echo $? >open.status
    cat full/open.png >open.after
    ls -A full >full.left
  ' sh "$work/tazra-render-copy" "$work/full_tmp"
  expect_eq "a full disk, a new file: exit 1" "$(cat new.status)" 1
  expect_eq "a full disk, a new file: no space left in its directory" "$(cat new.err)" \
    "tazra-render: cannot write full/logo.png: no space left in full"
  expect_eq "a full disk, in place: exit 1" "$(cat open.status)" 1
  expect_eq "a full disk, in place: no space left in its directory" "$(cat open.err)" \
    "tazra-render: cannot write full/open.png: no space left in full"
  expect_eq "a full disk, in place: the old bytes stay" "$(cat open.after)" old
  expect_eq "a full disk: nothing is left beside them" "$(cat full.left | paste -sd,)" ballast,open.png
else
  echo "skip a full disk: needs root, unshare and the user nobody to mount a small tmpfs"
fi
expect_true "a missing directory is not made" test ! -e missing
expect_true "the device stays a device" test -c /dev/full

# a directory that the user cannot write into: as nobody when we are root
# (root writes anywhere), from copies that nobody can reach wherever the
# checkout lies
mkdir -m 755 ro nobody_tmp
echo old >ro/logo.png
as_user=()
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$work"
  fonts_copy_into "$work/fonts-for-everyone"
  cp "$R" "$work/tazra-render"
  chmod 755 "$work/tazra-render"
  chown nobody nobody_tmp
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_RUNTIME_DIR= TMPDIR="$work/nobody_tmp")
  prog=$work/tazra-render
else
  chmod 555 ro
  prog=$R
fi
"${as_user[@]}" "$prog" --no-3d --no-shadow -o ro/logo.png Tazra >/dev/null 2>err.txt
expect_eq "a read-only directory: exit 1" $? 1
expect_true "a read-only directory: Permission denied ($(cat err.txt))" grep -q 'Permission denied' err.txt
expect_eq "a read-only directory: the old file stays" "$(cat ro/logo.png)" old
expect_true "a read-only directory: nothing new in it" [ "$(ls -A ro)" = logo.png ]
# a file the user may write in that directory is written in place, as cp
# and a shell's redirection write it
echo old >ro/open.png
chmod 666 ro/open.png
"${as_user[@]}" "$prog" --no-3d --no-shadow -o ro/open.png Tazra >/dev/null 2>err.txt
status=$?
expect_eq "a writable file in a read-only directory: exit 0 ($(cat err.txt))" "$status" 0
expect_true "a writable file in a read-only directory: the logo, in place" same_image ro/open.png reference.png
expect_eq "a writable file in a read-only directory: its mode stays" "$(mode_of ro/open.png)" 666
expect_true "a writable file in a read-only directory: nothing new beside it" \
  [ "$(ls -A ro | sort | paste -sd,)" = logo.png,open.png ]
chmod 755 ro

# ---- a standard output that cannot take the report --------------------------------
# closed (>&-) or full (/dev/full): exit 1 and one line on standard error
# that says so, as a GNU tool does; so for the PNG of -o -
printf '%s\n' "stdout.png|Requested size: 160x80 (Image size: 1 x 1)|Text: Batch|Font: DejaVu Sans|Color base: #3272C0|3d flag: 0|Color 3d: #C03232|Light: ←|Shadow flag: 0|Color shadow: #20A020|Shadow effect: atop|Extra flag: 0|Extra effect: Motion Blur" >one.log
# each row: how standard output is given => the system's reason; -o - puts
# the report on standard error, then the one line of the failure
while IFS= read -r row; do
  how=${row% => *}
  reason=${row##* => }
  for args in "-o closed.png Tazra" "--from-log - -o closed-batch/" "-o - Tazra" "--help" "--list-effects"; do
    said="tazra-render: write error: $reason"
    [ "$args" = "-o - Tazra" ] && said="tazra-render: cannot write standard output: $reason"
    # shellcheck disable=SC2086
    case $how in
    closed) "$R" --no-3d --no-shadow $args <one.log 2>err.txt >&- ;;
    full) "$R" --no-3d --no-shadow $args <one.log 2>err.txt >/dev/full ;;
    esac
    status=$?
    expect_eq "[standard output $how, $args] exits 1" "$status" 1
    expect_eq "[standard output $how, $args] says so last on standard error" "$(tail -n 1 err.txt)" "$said"
    [ "$args" = "-o - Tazra" ] || expect_eq "[standard output $how, $args] in one line" "$(wc -l <err.txt)" 1
  done
done <<'EOF'
closed => Bad file descriptor
full => No space left on device
EOF
expect_true "a closed standard output: the logo of -o is written all the same" same_image closed.png reference.png

expect_true "no work directory is left" no_work_left
finish
