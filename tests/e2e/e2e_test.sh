#!/usr/bin/env bash
# End to end: the real program in its real window, in an X server of its own
# (Xvfb), driven with xdotool and watched through screenshots of the window.
#
#   e2e_test.sh path/to/malvix
#
# Scenarios:
#   a. Esc at the title screen ends the program with status 0.
#   b. Enter, a click on the editor's title box (which ends editing), a key
#      at the closing screen: status 0;
#      the title, editor and closing screens are each seen in a screenshot.
#   c. Without ZAR.VOI (and no demo installed) the program shows the cause
#      in a message box "Malvix: stopped"; answered, it ends with status 3
#      and says "Abnormal program termination" on its standard error.
#   d. Without a mouse driver (MALVIX_MOUSE=none) the same: the box, status
#      3 and the same message.
#   e. With standard error closed it runs as usual (the X
#      connection must not become its standard error, where the line about
#      the missing sound card goes): the title screen
#      shows, Enter reaches the editor, a click on the title box the closing
#      screen, and a key ends it with status 0.
#   f. Without a display (no DISPLAY, or one where no X server answers) it
#      ends at once with status 1 and says so, rather than waiting at a
#      title screen drawn by a video driver that shows nothing.
#   g. The X connection dies while a recording plays (the window is killed
#      through the X server): the program ends at once; status 1, our
#      line about the lost connection, and no memory error while the sound
#      card's thread still renders during the exit.
#
# The helpers are in lib.sh: every wait is bounded (MALVIX_E2E_TIMEOUT
# seconds, default 15); a failure names the scenario and step and what was
# seen, and keeps the screenshots; MALVIX_E2E_SHOTS=dir copies the
# screenshots there after a run.
set -uo pipefail
e2e_name=e2e
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 1 ]; then
  echo "usage: $0 path/to/malvix" >&2
  exit 2
fi
malvix=$(realpath "$1")

e2e_setup Xvfb xdotool xdpyinfo import convert
[ -x "$malvix" ] || fail "no program at $1"

# --- scenarios ----------------------------------------------------------------

start_xvfb
say "X server on $DISPLAY"

voice="$work/voice"
mkdir -p "$voice" "$work/empty"
# Any bytes make a recording: alternate bits, 8000 bytes of them.
head -c 8000 /dev/zero | tr '\0' '\125' >"$voice/ZAR.VOI"

start_malvix a "$voice"
step="a. title screen"
await_screen a-title.png is_title
key Escape
step="a. after Esc"
expect_status 0
say "$step: status 0"

# Scenario $1 (started), $2 said of each step: Enter at the title screen,
# a click on the editor's title box (which ends editing), a key at the
# closing screen, and status 0.
through_the_editor() {
  local name=$1 how=$2
  step="$name. title screen$how"
  await_screen "$name-title.png" is_title
  key Return
  step="$name. editor screen$how"
  await_screen "$name-editor.png" is_editor
  click_at 80 10
  step="$name. closing screen$how"
  await_screen "$name-closing.png" is_closing
  key Return
  step="$name. after the closing screen"
  expect_status 0
  say "$step: status 0"
}

start_malvix b "$voice"
through_the_editor b ""

# The box that shows why the program stopped: waits for it and answers it.
answer_failure_box() {
  local deadline=$((SECONDS + TIMEOUT)) box=""
  until [ -n "$box" ]; do
    box=$(xwininfo -root -tree | awk '/"Malvix: stopped"/ { print $1; exit }')
    [ -n "$box" ] && break
    ((SECONDS < deadline)) || fail "no box 'Malvix: stopped' within ${TIMEOUT}s"
    sleep 0.1
  done
  xdo key --window "$((box))" Return || fail "xdotool could not answer the box"
}

start_malvix c "$work/empty"
step="c. title screen"
await_screen c-title.png is_title
key Return
step="c. after Enter, without ZAR.VOI"
answer_failure_box
expect_status 3
expect_abort_message c
say "$step: status 3 and the message"

start_malvix d "$voice" MALVIX_MOUSE=none
step="d. title screen"
await_screen d-title.png is_title
key Return
step="d. after Enter, without a mouse driver"
answer_failure_box
expect_status 3
expect_abort_message d
say "$step: status 3 and the message"

# No sound card, so that it has a line to write on its (closed) standard error.
start_malvix --closed e "$voice" SDL_AUDIODRIVER=no-such-driver
through_the_editor e ", standard error closed"

# f. Nobody to show the window to.
for display in unset :9999; do
  step="f. without a display (DISPLAY $display)"
  [ -e /tmp/.X11-unix/X9999 ] && fail "an X server answers on :9999"
  setting=()
  [ "$display" = unset ] || setting=(DISPLAY="$display")
  (cd "$voice" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "${SANITIZER_ENV[@]}" \
    SDL_AUDIODRIVER=dummy "${setting[@]}" "$malvix" >"$work/f.out" 2>"$work/f.err") &
  app_pid=$!
  expect_status 1
  grep -q '^malvix: no display to open the window on' "$work/f.err" ||
    fail "it did not say that there is no display"
  say "$step: status 1 and the line"
done

# g. The window killed while playing, the sound card rendering the tone.
start_malvix g "$voice" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/g.raw"
step="g. title screen"
await_screen g-title.png is_title
key Return
step="g. editor screen"
await_screen g-editor.png is_editor
step="g. Play"
click_at 615 10
sleep 1
step="g. the window killed"
xdotool windowkill "$win" 2>/dev/null || fail "xdotool could not kill the window"
expect_status 1
grep -qx 'malvix: the connection to the display is lost' "$work/g.err" ||
  fail "no line about the lost X connection"
if grep -E 'ERROR: AddressSanitizer|runtime error|ThreadSanitizer' "$work/g.err"; then
  fail "a memory error while the program ended"
fi
[ -s "$work/g.raw" ] || fail "the sound card got nothing"
say "$step: status 1, the X line, no memory error"

say "all scenarios passed"
