#!/usr/bin/env bash
# End to end: zenity's GTK file chooser as the file chooser finds and runs
# it, driven with xdotool under Xvfb with a window manager (openbox). A
# probe asks once, as the window would, and writes the answer. No session
# bus is reachable (DBUS_SESSION_BUS_ADDRESS names a socket that is not
# there), so the machine's own desktop portal, if any, is never asked.
#
#   e2e_chooser.sh path/to/chooser_probe path/to/refuse_threads.so
#
# Scenarios:
#   a. Save, Return at once: the proposed name in the folder given.
#   b. Save, a name typed over it (spaces and an en dash) and Return: that
#      name in the folder (whose name holds a space and an e acute).
#   c. Open, Escape: cancelled.
#   d. SIGTERM to the probe while the dialog is up: it ends the chooser,
#      and zenity (its child) is gone, reaped, its window with it.
#   e. PATH without zenity, and no bus: the one line that says how to give
#      the name instead.
#   f. No thread can be started (refuse_threads preloaded): the answer is a
#      failure in one line, at once, and the probe still ends.
set -uo pipefail
e2e_name=e2e_chooser
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 2 ]; then
  echo "usage: $0 path/to/chooser_probe path/to/refuse_threads.so" >&2
  exit 2
fi
probe=$(realpath "$1")
refuse_threads=$(realpath "$2")

e2e_setup Xvfb xdotool xprop zenity openbox
start_desktop_without_bus
folder="$work/"$'caf\xc3\xa9'" takes" # a space, and UTF-8 written as bytes
mkdir -p "$folder"

# Starts the probe for scenario $1 with the remaining arguments, as the
# program the helpers wait for (app_pid).
start_probe() {
  local scenario=$1
  shift
  "$probe" "$@" >"$work/$scenario.out" 2>"$work/$scenario.err" &
  app_pid=$!
}

# Waits for the probe to end with status 0 and checks that it wrote
# exactly line $2 in scenario $1.
expect_answer() {
  expect_status 0
  [ "$(cat "$work/$1.out")" = "$2" ] || fail "answer '$(cat "$work/$1.out")', expected '$2'"
  say "$step: $2"
}

step="a. save, Return"
start_probe a save "Save the recording as" "$folder" "talk-edited.wav"
await_dialog "Save the recording as"
xdo key Return
expect_answer a "chosen $folder/talk-edited.wav"

step="b. save, a name typed"
start_probe b save "Save the recording as" "$folder" "talk-edited.wav"
await_dialog "Save the recording as"
xdo key ctrl+a
xdo type --delay 20 $'typed \xe2\x80\x93 take.flac'
xdo key Return
expect_answer b "chosen $folder/typed "$'\xe2\x80\x93'" take.flac"

step="c. open, Escape"
start_probe c open "Open a recording" "$folder"
await_dialog "Open a recording"
xdo key Escape
expect_answer c "cancelled"

step="d. SIGTERM while the dialog is up"
start_probe d save "Save before the end" "$folder" "x.voi"
await_dialog "Save before the end"
zenity_pid=$(pgrep -P "$app_pid" -x zenity)
[ -n "$zenity_pid" ] || fail "zenity is not the probe's child"
kill -TERM "$app_pid"
expect_answer d "ended"
kill -0 "$zenity_pid" 2>/dev/null && fail "zenity ($zenity_pid) is still there"
xdotool search --onlyvisible --name "^Save before the end\$" >/dev/null 2>&1 &&
  fail "the dialog is still shown"
say "$step: zenity is gone"

step="e. no zenity on PATH, no bus"
mkdir -p "$work/empty"
PATH="$work/empty" "$probe" save "Save the recording as" "$folder" "x.voi" >"$work/e.out" 2>"$work/e.err" ||
  fail "the probe ended with status $?"
expected="unavailable malvix: no file chooser here (no session bus, zenity not installed): give the name with -o NAME"
[ "$(cat "$work/e.out")" = "$expected" ] || fail "answer '$(cat "$work/e.out")'"
say "$step: the line"

step="f. no thread"
# The preloaded library comes before AddressSanitizer's runtime, which
# would otherwise refuse to start.
env LD_PRELOAD="$refuse_threads" MALVIX_REFUSE_THREADS_AFTER= \
  ASAN_OPTIONS="${ASAN_OPTIONS:+${ASAN_OPTIONS}:}detect_leaks=0:verify_asan_link_order=0" \
  "$probe" save "Save the recording as" "$folder" "x.voi" >"$work/f.out" 2>"$work/f.err" ||
  fail "the probe ended with status $?"
expected="failed malvix: cannot start a thread for the file chooser: Resource temporarily unavailable"
[ "$(cat "$work/f.out")" = "$expected" ] || fail "answer '$(cat "$work/f.out")'"
say "$step: $expected"

say "passed"
