# check.sh - the few helpers the shell tests share. Source it; every check
# prints its case and a test script ends with `finish`, which fails when
# any check did, and exits 77 (a skipped test, as ctest's SKIP_RETURN_CODE
# reads it) when every case was skipped. A failed check is printed at
# once, with what it found; the checks that passed are listed at the end,
# so that the first lines of a failed test's output say what failed.
failures=0
passes=0
skips=0
passed_checks=""

# pass/fail bookkeeping: ok "what was checked"; bad "what went wrong"
ok() { passed_checks+="ok   $*"$'\n'; passes=$((passes + 1)); }

# skip "CASE: why": a case that this machine cannot run, with the reason
# (the condition it lacks). A test whose every case is skipped ends as
# skipped; one that skips a case among passes should run that case as a
# test of its own, so that the skip shows.
skip() { printf 'skip %s\n' "$*"; skips=$((skips + 1)); }

# skip_test "why": the whole test cannot run on this machine: says why and
# ends the script as skipped (77).
skip_test() { printf 'skip %s\n' "$*"; exit 77; }
bad() { printf 'FAIL %s\n' "$*"; failures=$((failures + 1)); }

# in_own_mounts WHAT SCRIPT ARGS...: runs SCRIPT again with ARGS in a mount
# namespace of its own, as root, with E2E_MOUNTS set there; where that
# cannot be, skips (77) and says why WHAT cannot run. Call it at the top
# of a script as: [ -n "${E2E_MOUNTS:-}" ] || in_own_mounts "what" "$0" "$@"
in_own_mounts() {
  local what=$1 refused
  shift
  [ "$(id -u)" -eq 0 ] || skip_test "$what: need root to mount"
  refused=$(unshare --mount --propagation private true 2>&1) ||
    skip_test "$what: this machine refuses a mount namespace of its own: $refused"
  exec env E2E_MOUNTS=1 unshare --mount --propagation private bash "$@"
}

# unused_uid: prints a user id that no account has and that no
# /tmp/tazra-<uid> is named after yet, one of a billion at random, so that
# two runs at once (two checkouts, CI beside a developer) take different
# ones; a test that needs the path for itself makes it at once (mkdir) or
# takes another.
unused_uid() {
  local try uid
  for try in $(seq 100); do
    uid=$(((RANDOM << 15 | RANDOM) % 1000000000 + 1000000000))
    getent passwd "$uid" >/dev/null && continue
    [ -e "/tmp/tazra-$uid" ] || [ -L "/tmp/tazra-$uid" ] || { echo "$uid"; return 0; }
  done
  return 1
}

# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
  if [ "$2" = "$3" ]; then ok "$1"; else
    bad "$1"
    printf '  expected: %s\n  actual:   %s\n' "$3" "$2"
  fi
}

# expect_match WHAT TEXT EXTENDED-REGEX
expect_match() {
  if printf '%s' "$2" | grep -Eq -- "$3"; then ok "$1"; else
    bad "$1"
    printf '  expected to match: %s\n  actual: %s\n' "$3" "$2"
  fi
}

# expect_true WHAT COMMAND...
expect_true() {
  local what_=$1
  shift
  if "$@"; then ok "$what_"; else bad "$what_"; fi
}

# wait_for SECONDS COMMAND...: polls COMMAND every 50 ms until it succeeds;
# fails after SECONDS.
wait_for() {
  local limit=$(( $1 * 20 )) n=0
  shift
  until "$@"; do
    n=$((n + 1))
    [ "$n" -ge "$limit" ] && return 1
    sleep 0.05
  done
}

finish() {
  printf '%s' "$passed_checks"
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  if [ "$passes" -eq 0 ] && [ "$skips" -gt 0 ]; then echo "every case skipped"; exit 77; fi
  if [ "$skips" -gt 0 ]; then echo "all checks passed ($skips case(s) skipped)"; else echo "all checks passed"; fi
}

# same_pixels A B: true when the images A and B have the very same pixels.
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

# saved_logo SAVED SHOWN: true when the saved file SAVED is the logo SHOWN
# (the stage file on display): the same pixels, and the recipe inside it
# names SAVED itself.
saved_logo() {
  same_pixels "$1" "$2" || return 1
  case "$(identify -format '%c' "$1" 2>/dev/null)" in
  "${1##*/}|Requested size: "*) return 0 ;;
  esac
  return 1
}
