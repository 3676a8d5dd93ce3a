#!/usr/bin/env bash
# End to end: the editor worked from the keyboard and the wheel, which click
# its own buttons, in its real window on the demo recording, in an X server
# of its own (Xvfb), driven with xdotool and watched through screenshots.
#
#   e2e_keys.sh path/to/malvix path/to/ZAR.VOI
#
# One session, the pointer parked away from every control:
#   1. Space at the title screen is the program's key: the editor comes.
#   2. + narrows the scroll bar's thumb (Zoom In); - widens it as it was.
#   3. Right moves the thumb on; Left brings it back where it was.
#   4. The wheel towards the user moves it on a notch; away, back again.
#   5. In the widest view Space plays (the play cursor shows), Space again
#      stops (it goes).
#   6. The title box quits; Space at the closing screen is the program's
#      key: it ends with status 0.
set -uo pipefail
e2e_name=e2e-keys
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 2 ]; then
  echo "usage: $0 path/to/malvix path/to/ZAR.VOI" >&2
  exit 2
fi
malvix=$(realpath "$1")
demo=$2

e2e_setup Xvfb xdotool xdpyinfo import convert
[ -x "$malvix" ] || fail "no program at $1"
[ -s "$demo" ] || fail "no recording at $demo"

# A notch of the wheel ($1: 4 away from the user, 5 towards) with the
# pointer over the wave area.
wheel() {
  xdo mousemove --window "$win" 420 "$(window_y 175)" click "$1" ||
    fail "xdotool could not turn the wheel"
}

start_xvfb
say "X server on $DISPLAY"
mkdir -p "$work/voice"
cp "$demo" "$work/voice/ZAR.VOI"

start_malvix keys "$work/voice"
step="1. title screen"
await_screen 01-title.png is_title
key space
step="1. editor screen after Space"
await_screen 02-editor.png is_editor
park_pointer 420 60

step="2. thumb before zooming"
await_thumb 03-thumb.png 'thumb_width >= 3'
wide_left=$thumb_left wide_width=$thumb_width
step="2. +"
key plus
await_thumb 04-zoom-in.png "thumb_width < $wide_width"
say "$step: thumb $wide_width wide before, $thumb_width after"
step="2. -"
key minus
await_thumb 05-zoom-out.png "thumb_width == $wide_width && thumb_left == $wide_left"

step="3. Right"
key Right
await_thumb 06-right.png "thumb_left > $wide_left"
right_left=$thumb_left
step="3. Left"
key Left
await_thumb 07-left.png "thumb_left == $wide_left"
say "$step: the thumb at x $wide_left, $right_left after Right, $thumb_left after Left"

step="4. the wheel towards the user"
wheel 5
park_pointer 420 60
await_thumb 08-wheel-on.png "thumb_left > $wide_left"
step="4. the wheel away"
wheel 4
park_pointer 420 60
await_thumb 09-wheel-back.png "thumb_left == $wide_left"

step="5. zoomed out to the widest view"
for _ in 1 2 3 4 5 6 7 8; do key minus; done
step="5. Space plays"
key space
await_screen 10-playing.png cursor_shown -1
step="5. Space stops"
key space
await_screen 11-stopped.png cursor_gone

step="6. title box"
click_at 80 10
step="6. closing screen"
await_screen 12-closing.png is_closing
key space
step="6. after Space at the closing screen"
expect_status 0
say "$step: status 0"
say "all steps passed"
