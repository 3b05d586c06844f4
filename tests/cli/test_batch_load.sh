#!/bin/bash
# test_batch_load.sh TAZRA_RENDER SIG_DEFAULT [room] - batches that keep up:
#   - a parent slower per line than its workers (each line exported to
#     JPEG by a convert that takes its time) keeps no more logos waiting in
#     the work directory than two workers' groups for each place, and
#     writes every line;
#   - a name that comes again gets the first free -2, -3 ... in line
#     order, past the names other lines logged or were given;
#   - --jobs beyond what the descriptor limit allows is cut to what it
#     allows beside the descriptors open (inherited ones too), with a
#     note, and gives the files, report and status of --jobs 1;
#   - with "room": a runtime directory on a tmpfs too small for many logos
#     at once (inside a mount namespace of its own) gives --jobs 8 the
#     files, report, errors and status of --jobs 1 (skipped, 77, where no
#     tmpfs can be mounted so).
set -u
source "$(dirname "$0")/cli_lib.sh"

real_convert=/usr/bin/convert
[ -x "$real_convert" ] || real_convert=$(command -v convert)

# line NAME TEXT [SIZE] [3D SHADOW EXTRA EFFECT]: a save log line
line() {
  printf '%s|Requested size: %s (Image size: 1 x 1)|Text: %s|Font: DejaVu Sans|Color base: #3272C0' \
    "$1" "${3:-100x60}" "$2"
  printf '|3d flag: %s|Color 3d: #C03232|Light: ←|Shadow flag: %s|Color shadow: #20A020' "${4:-0}" "${5:-0}"
  printf '|Shadow effect: atop|Extra flag: %s|Extra effect: %s\n' "${6:-0}" "${7:-Arc 60}"
}

# same_run A B: two runs' output directories, reports (their directory
# names made one), error lines and statuses agree, and so do the pixels
same_run() {
  local a=$1 b=$2
  [ "$(cat "$a.status")" = "$(cat "$b.status")" ] &&
    [ "$(ls "$a")" = "$(ls "$b")" ] &&
    [ "$(sed "s|$a/|X/|" "$a.report")" = "$(sed "s|$b/|X/|" "$b.report")" ] &&
    [ "$(cat "$a.errors")" = "$(cat "$b.errors")" ] &&
    [ "$(cd "$a" && identify -format '%f %#\n' ./* 2>/dev/null)" = \
      "$(cd "$b" && identify -format '%f %#\n' ./* 2>/dev/null)" ]
}
# batch DIR LOG ARGS...: runs the batch of LOG into DIR (made), keeping its
# report, error lines and status beside it
batch() {
  local dir=$1 log=$2
  shift 2
  mkdir -p "$dir"
  "$R" --from-log - -o "$dir" "$@" <"$log" >"$dir.report" 2>"$dir.errors"
  echo $? >"$dir.status"
}

if [ "${3:-}" = room ]; then
  # a tmpfs of 2 MB: one logo at a time fits, eight at once do not
  [ "$(id -u)" = 0 ] && command -v unshare >/dev/null &&
    unshare -m sh -c "mount -t tmpfs -o size=2m none '$work/runtime'" 2>/dev/null ||
    { echo "no tmpfs can be mounted in a mount namespace here: skipped"; exit 77; }
  effects=("Arc 60" "Bulge" "Motion Blur" "Polar" "Shade Left")
  for ((i = 1; i <= 40; i++)); do
    line "fx_$i.png" "Logo $i" 400x200 1 1 1 "${effects[i % 5]}"
  done >room.log
  export -f batch
  export R
  for jobs in 1 8; do
    unshare -m bash -c "mount -t tmpfs -o size=2m,mode=700 none '$XDG_RUNTIME_DIR' &&
      batch room$jobs room.log --jobs $jobs && [ -z \"\$(ls -A '$XDG_RUNTIME_DIR')\" ] && echo clean >room$jobs.left"
  done
  expect_eq "a small runtime directory: --jobs 1 makes every logo ($(head -c 300 room1.errors))" \
    "$(cat room1.status) $(ls room1 | wc -l)" "0 40"
  expect_true "a small runtime directory: --jobs 8 gives the files, report, errors and status of --jobs 1 ($(head -c 300 room8.errors))" \
    same_run room1 room8
  expect_eq "a small runtime directory: no work directory is left" "$(cat room1.left room8.left 2>/dev/null)" \
    "$(printf 'clean\nclean')"
  finish
  exit
fi

# a parent slower than its workers: every line's JPEG export (the parent's
# convert of the logo a worker handed over) takes 50 ms more
mkdir slow_bin
cat >slow_bin/convert <<END
#!/bin/bash
for a in "\$@"; do
  case \$a in */line-[0-9]*.png) sleep 0.05; break ;; esac
done
exec '$real_convert' "\$@"
END
chmod +x slow_bin/convert
for ((i = 1; i <= 300; i++)); do line "cheap_$i.jpg" "L$i"; done >cheap.log
jobs=4
# the logos handed over and waiting in the work directory, sampled until
# the batch ends
(
  peak=0
  while [ ! -e cheap.done ]; do
    n=$(find "$XDG_RUNTIME_DIR" -name 'line-*.png' 2>/dev/null | wc -l)
    [ "$n" -gt "$peak" ] && peak=$n && echo "$peak" >cheap.peak
    sleep 0.02
  done
) &
sampler=$!
PATH=$work/slow_bin:$PATH batch cheap cheap.log --jobs $jobs
touch cheap.done
wait $sampler
expect_eq "a slow parent: every line is written ($(head -c 300 cheap.errors))" \
  "$(cat cheap.status) $(ls cheap | wc -l)" "0 300"
# two workers' groups (8 logos each) for each place
bound=$((2 * 8 * jobs))
expect_true "a slow parent: no more than $bound logos wait in the work directory (peak $(cat cheap.peak 2>/dev/null))" \
  test "$(cat cheap.peak 2>/dev/null || echo 0)" -le $bound
expect_true "a slow parent: some logos were seen waiting" test "$(cat cheap.peak 2>/dev/null || echo 0)" -gt 0

# numbered names: a table of the names logged, in line order, and the
# files they give
names_case() { # WHAT "LOGGED..." "EXPECTED FILES..."
  local what=$1 n=0 name dir=names_$((++cases))
  for name in $2; do line "$name" "N$((++n))"; done >"$dir.log"
  batch "$dir" "$dir.log" --jobs 3
  local report
  report=$(sed -n "s|^Wrote $dir/||p" "$dir.report" | paste -sd' ')
  expect_eq "numbered names: $what ($(head -c 200 "$dir.errors"))" "$report" "$3"
}
cases=0
names_case "one name three times" "a.png a.png a.png" "a.png a-2.png a-3.png"
names_case "a logged -2 after the name twice takes the next" "a.png a.png a-2.png a.png" \
  "a.png a-2.png a-2-2.png a-3.png"
names_case "a logged -2 before the name is passed over" "b-2.png b.png b.png b.png" \
  "b-2.png b.png b-3.png b-4.png"
names_case "names without an extension, and two dots" "c c e.x.png e.x.png c" "c c-2 e.x.png e.x-2.png c-3"
names_case "two names taking turns" "x.png y.png x.png y.png x.png x-3.png" \
  "x.png y.png x-2.png y-2.png x-3.png x-3-2.png"
# a line that fails keeps its name: the next line gets the -2
{
  line k.png "   "
  line k.png "K"
} >names_fail.log
batch names_fail names_fail.log --jobs 3
expect_eq "numbered names: a line that fails still takes its name" "$(ls names_fail)" "k-2.png"

# the descriptor limit: of 100 descriptors, those open at the start and
# 32 more are kept; each worker takes 3
for ((i = 1; i <= 40; i++)); do line "fd_$i.png" "F$i"; done >fd.log
batch fd1 fd.log --jobs 1
# running_of ERRORS: the N of the note "... running N at once"
running_of() { sed -n 's/^tazra-render: --jobs 400 is more than the descriptor limit allows; running \([0-9]*\) at once$/\1/p' "$1"; }
(ulimit -n 100 && batch fd400 fd.log --jobs 400)
n=$(running_of fd400.errors)
expect_true "--jobs past the descriptor limit: the note names what fits in 100 descriptors ($(head -c 300 fd400.errors))" \
  test -n "$n" -a "${n:-0}" -ge 1 -a "$((3 * ${n:-99} + 32))" -le 100
sed -i '/descriptor limit allows/d' fd400.errors
expect_true "--jobs past the descriptor limit: the files, report and status of --jobs 1" same_run fd1 fd400
# 30 descriptors the run inherits leave room for 10 workers fewer
(
  ulimit -n 100
  for ((fd = 60; fd < 90; fd++)); do eval "exec $fd</dev/null"; done
  batch fd_taken fd.log --jobs 400
)
taken=$(running_of fd_taken.errors)
expect_true "descriptors taken: 10 workers fewer (${n:-none}, then ${taken:-none})" \
  test -n "$taken" -a "${taken:-99}" -le "$((${n:-0} - 10))"
sed -i '/descriptor limit allows/d' fd_taken.errors
expect_true "descriptors taken: the files, report and status of --jobs 1" same_run fd1 fd_taken

expect_true "no work directory is left" no_work_left
finish
