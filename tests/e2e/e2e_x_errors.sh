#!/usr/bin/env bash
# End to end: the window's X error filter under a real X server (Xvfb).
#
#   e2e_x_errors.sh path/to/x_error_probe
#
# SDL wakes its waiting event loop by sending its window a message from a
# second connection; one that reaches the server after the window has gone
# draws BadWindow. The probe sends exactly that:
#   a. without the filter Xlib's default handler ends the probe: status 1,
#      "BadWindow" on standard error (the error is real);
#   b. with the filter the probe ends normally: status 0;
#   c. with the filter another request on the gone window still ends the
#      probe: status 1 (nothing else is dropped);
#   d. with the filter the answer read only after SDL has ended (SDL puts
#      back the handler it found at its start before closing its
#      connections, where a late wakeup's answer is read): status 0.
set -uo pipefail
e2e_name=e2e-x-errors
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 1 ]; then
  echo "usage: $0 path/to/x_error_probe" >&2
  exit 2
fi
probe=$(realpath "$1")
e2e_setup Xvfb xdpyinfo
[ -x "$probe" ] || fail "no probe at $1"
start_xvfb
say "X server on $DISPLAY"

# Runs the probe in mode $1 and checks its status is $2 and its standard
# error holds $3 (when given).
expect_probe() {
  local mode=$1 want=$2 text=${3:-} got
  step="$mode"
  env "${SANITIZER_ENV[@]}" "$probe" "$mode" >"$work/$mode.out" 2>"$work/$mode.err"
  got=$?
  [ "$got" -eq "$want" ] || fail "status $got, expected $want"
  if [ -n "$text" ]; then
    grep -q -- "$text" "$work/$mode.err" || fail "no '$text' on standard error"
  fi
  say "$mode: status $got"
}

expect_probe unfiltered 1 "BadWindow"
expect_probe wakeup 0
expect_probe other 1 "BadWindow"
expect_probe late 0
say "all scenarios passed"
