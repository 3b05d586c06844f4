#!/bin/bash
# test_batch.sh TAZRA_RENDER - a batch of 200 save-log lines rendered with
# --jobs 1 and with --jobs 8 gives the same files with the same pixels,
# the same report, the same error lines and the same exit status. A file
# name that comes again gets -2, -3 ... in line order, as Save numbers the
# names of one second; every error line names its input line; a line that
# an earlier version logged for a Save before any Create is skipped and
# named; an output directory named with a trailing "/" is made; lines
# that come one at a time are each written before the next comes; each
# worker works in a directory of its own and none is left.
set -u
source "$(dirname "$0")/cli_lib.sh"

lights=(← ↑ → ↓ ↖ ↗ ↘ ↙)
composes=(atop xor soft-light hard-light)
effects=("Arc 60" "Bulge" "Motion Blur" "Polar" "Shade Left")
line() { # name text 3d shadow extra light compose effect
  printf '%s|Requested size: 160x80 (Image size: 1 x 1)|Text: %s|Font: DejaVu Sans|Color base: #3272C0' "$1" "$2"
  printf '|3d flag: %s|Color 3d: #C03232|Light: %s|Shadow flag: %s|Color shadow: #20A020' "$3" "$6" "$4"
  printf '|Shadow effect: %s|Extra flag: %s|Extra effect: %s\n' "$7" "$5" "$8"
}
for ((i = 1; i <= 200; i++)); do
  case $i in
  57) echo "not a log line $i" ;;                                     # status 2, named
  58) line "blank_$i.png" "   " 0 0 0 "←" atop "Shade Left" ;;      # not made, named
  59) echo "tazra_$i.png|Requested size:  ()|Text: |Font: |Color base: |3d flag: |Color 3d: |Light: |Shadow flag: |Color shadow: |Shadow effect: |Extra flag: |Extra effect: " ;; # skipped, named
  *)
    # every fifth line takes the name of an earlier one
    name=tazra_$i.png
    [ $((i % 5)) = 0 ] && name=tazra_$((i % 3)).png
    line "$name" "Line $i" $((i % 2)) $((i / 2 % 2)) $((i % 3 == 0 ? 1 : 0)) "${lights[i % 8]}" \
      "${composes[i % 4]}" "${effects[i % 5]}"
    ;;
  esac
done >batch.log

# out1 stands before the run; out8/ is made by it
mkdir out1
for jobs in 1 8; do
  out=out$jobs
  [ "$jobs" = 8 ] && out=out8/
  "$R" --from-log - --jobs "$jobs" -o "$out" <batch.log >"report$jobs.txt" 2>"errors$jobs.txt"
  echo $? >"status$jobs.txt"
done

expect_eq "--jobs 1: exit 2 for the line that is no log line" "$(cat status1.txt)" 2
expect_eq "--jobs 8: the same exit status" "$(cat status8.txt)" "$(cat status1.txt)"
expect_eq "--jobs 8: the same file names" "$(ls out8)" "$(ls out1)"
expect_eq "199 lines of logs, one not made, one skipped: 197 files" "$(ls out1 | wc -l)" 197
# ImageMagick stamps each file with its time: the pixels are what must agree
expect_eq "--jobs 8: the same pixels in every file" \
  "$(cd out8 && identify -format '%f %wx%h %#\n' ./*.png)" "$(cd out1 && identify -format '%f %wx%h %#\n' ./*.png)"
expect_eq "--jobs 8: the same report" "$(sed 's/out8/outN/' report8.txt)" "$(sed 's/out1/outN/' report1.txt)"
expect_eq "--jobs 8: the same error lines" "$(cat errors8.txt)" "$(cat errors1.txt)"
expect_true "the line that is no log line is named" grep -q '^tazra-render: line 57: not a line of the save log' errors1.txt
expect_true "the blank text is named by its line" grep -q '^tazra-render: line 58: the text is blanks only' errors1.txt
expect_true "the line without a logo is named and skipped" \
  grep -qx 'tazra-render: no logo in line 59: it was saved before any Create; skipped' errors1.txt
expect_eq "three error lines" "$(wc -l <errors1.txt)" 3
expect_eq "one report per logo" "$(grep -c '^GTK font name:' report1.txt)" 197

# names that come again: line 5 (a multiple of 5) takes tazra_2.png, line 2's
expect_true "a repeated name gets -2 (line 5 after line 2)" grep -q '^Wrote out1/tazra_2-2.png$' report1.txt
expect_eq "each file is written once" "$(grep '^Wrote ' report1.txt | sort | uniq -d)" ""
"$R" --from-log "$(sed -n 3p batch.log)" -o line3.png >/dev/null
expect_true "a batch line gives the logo of that line alone" same_image line3.png out1/tazra_3.png
# the order of the lines decides: tazra_0.png comes first from line 15, its -2 from line 30
"$R" --from-log "$(sed -n 15p batch.log)" -o line15.png >/dev/null
"$R" --from-log "$(sed -n 30p batch.log)" -o line30.png >/dev/null
expect_true "the first of a repeated name is the earliest line's logo" same_image line15.png out8/tazra_0.png
expect_true "its -2 is the next line's" same_image line30.png out8/tazra_0-2.png

# lines holding a NUL byte, which would cut a name or a text short (two
# such lines would take one name): each is refused with its number, and
# the lines around them are made
good=$(line nul_ok.png "Fine" 0 0 0 "←" atop "Shade Left")
{
  printf '%s\n' "$good"
  printf '%s\n' "$(line same.png "One" 0 0 0 "←" atop "Shade Left")" | sed 's/^same\.png/same.png\x00a/'
  printf '%s\n' "$(line same.png "Two" 0 0 0 "←" atop "Shade Left")" | sed 's/^same\.png/same.png\x00b/'
  printf '%s\n' "$(line text_nul.png "ab" 0 0 0 "←" atop "Shade Left")" | sed 's/Text: ab/Text: ab\x00cd/'
  printf '%s\n' "$(line nul_end.png "End" 0 0 0 "←" atop "Shade Left")"
} >nul.log
mkdir nul_out
"$R" --from-log - -j 4 -o nul_out <nul.log >/dev/null 2>nul_errors.txt
expect_eq "NUL bytes: exit 2" $? 2
expect_eq "NUL bytes: each line holding one is named" "$(grep -o '^tazra-render: line [0-9]*: the line holds a NUL byte' nul_errors.txt | grep -o 'line [0-9]\+' | paste -sd,)" \
  "line 2,line 3,line 4"
expect_eq "NUL bytes: the other lines are made, and no name is taken twice" "$(ls nul_out | paste -sd,)" "nul_end.png,nul_ok.png"

# lines that come one at a time (a program writing the log as it goes):
# each line's logo is written while the next is still awaited, for --jobs
# 1 and for workers
for jobs in 1 4; do
  rm -rf slow_out && mkdir slow_out
  {
    for n in 1 2; do
      line "slow_$n.png" "Slow $n" 1 1 0 "←" atop "Shade Left"
      # the next line only once this one's logo is there (60 s at most)
      for ((w = 0; w < 600; w++)); do [ -s "slow_out/slow_$n.png" ] && break; sleep 0.1; done
      [ -s "slow_out/slow_$n.png" ] && echo "slow_$n.png before the next line" >>slow_seen.txt
    done
  } | "$R" --from-log - -j "$jobs" -o slow_out >/dev/null 2>slow_errors.txt
  status=$?
  expect_eq "lines one at a time, --jobs $jobs: exit 0 ($(head -c 300 slow_errors.txt))" "$status" 0
  expect_eq "lines one at a time, --jobs $jobs: each logo is written before the next line comes" \
    "$(cat slow_seen.txt)" "$(printf 'slow_%d.png before the next line\n' 1 2)"
  rm -f slow_seen.txt
done

# every file reported is on disk first: the parent's trace shows, for each
# "Wrote" line, the file flushed before it took its name and its directory
# flushed after that, both before the line was printed
if command -v strace >/dev/null; then
  head -n 40 batch.log >durable.log
  strace -o durable.trace -y -e trace=fsync,linkat,renameat2,rename,write \
    "$R" --from-log - --jobs 4 -o durable/ <durable.log >durable.out 2>/dev/null
  durable=$(cd durable && pwd -P)
  awk -v dir="$durable" '
    function base(p) { sub(/.*\//, "", p); return p }
    # a data flush of a descriptor whose file has no name yet (or a name
    # of ours): that descriptor, or that name, holds a flushed file
    /^fsync\(/ && /O_TMPFILE|\/proc|\(deleted\)|\.tazra-/ {
      d = $0; sub(/^fsync\(/, "", d); t = d; sub(/<.*/, "", d); flushed["fd " d] = 1
      if (t ~ /\.tazra-/) { sub(/>.*/, "", t); flushed[base(t)] = 1 }
      next
    }
    /^fsync\(/ && index($0, "<" dir ">") { for (n in named) on_disk[n] = 1; delete named; next }
    /^(linkat|renameat2|rename)\(/ && / = 0$/ {
      split($0, q, "\"") # the source, then the new name
      key = q[2] ~ /^\/proc\/self\/fd\/[0-9]+$/ ? "fd " substr(q[2], 15) : base(q[2])
      # a name of ours on the way to a replacement: it holds what its source held
      if (q[4] ~ /\.tazra-[^\/]*$/) { if (key in flushed) flushed[base(q[4])] = 1; next }
      if (q[4] !~ /(^|\/)durable\//) next # the outputs only: not the font cache the run keeps
      m = base(q[4])
      if (!(key in flushed)) print "named unflushed: " m
      delete flushed[key]; named[m] = 1; next
    }
    /^write\(1/ && /Wrote / {
      w = $0; sub(/.*Wrote /, "", w); sub(/\\n.*/, "", w); sub(/.*\//, "", w)
      if (!(w in on_disk)) print "reported before on disk: " w
      reported++
    }
    END { if (reported == 0) print "no Wrote line traced" }' durable.trace >durable.faults
  expect_eq "every file reported was flushed, named, its directory flushed, then reported" "$(cat durable.faults)" ""
  expect_eq "every line of the durable batch reported" "$(grep -c '^Wrote ' durable.out)" \
    "$(grep -c . durable.log)"
fi

# a file that cannot take its name when the batch reports the files it
# published together (an immutable file in its place, which a rename may
# not replace): that line is named and fails the batch, the lines beside
# it are written and reported, the old file stays, no temporary is left
mkdir held_out
echo old >held_out/held_2.png
if chattr +i held_out/held_2.png 2>/dev/null; then
  for n in 1 2 3; do line "held_$n.png" "Held $n" 1 1 0 "←" atop "Shade Left"; done >held.log
  "$R" --from-log - --jobs 4 -o held_out/ <held.log >held.out 2>held_errors.txt
  status=$?
  chattr -i held_out/held_2.png
  expect_eq "a name refused at the report: exit 1" "$status" 1
  expect_eq "a name refused at the report: its line is named" \
    "$(grep -c '^tazra-render: line 2: cannot write held_out/held_2.png' held_errors.txt)" 1
  expect_eq "a name refused at the report: the others are reported" "$(grep '^Wrote ' held.out | paste -sd,)" \
    "Wrote held_out/held_1.png,Wrote held_out/held_3.png"
  expect_eq "a name refused at the report: the old file stays, nothing else is left" \
    "$(cat held_out/held_2.png) $(ls -A held_out | paste -sd,)" "old held_1.png,held_2.png,held_3.png"
else
  skip "a name refused at the report: no immutable files here (chattr +i)"
fi

expect_true "no work directory is left" no_work_left
finish
