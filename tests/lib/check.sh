# check.sh - the few helpers the shell tests share. Source it; every check
# prints its case and a test script ends with `finish`, which fails when
# any check did.
failures=0

# pass/fail bookkeeping: ok "what was checked"; bad "what went wrong"
ok() { printf 'ok   %s\n' "$*"; }
bad() { printf 'FAIL %s\n' "$*"; failures=$((failures + 1)); }

# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
  if [ "$2" = "$3" ]; then ok "$1"; else
    bad "$1"
    printf '  expected: %s\n  actual:   %s\n' "$3" "$2"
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
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  echo "all checks passed"
}
