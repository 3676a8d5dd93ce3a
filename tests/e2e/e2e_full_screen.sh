#!/usr/bin/env bash
# End to end: Alt+Enter, full screen and back, in an X server of its own
# (1024 x 768) with and without a window manager, watched through
# screenshots of the whole screen.
#
#   e2e_full_screen.sh path/to/malvix
#
# At MALVIX_SCALE=1 the window is 640 x 480, which is 4:3 like the screen:
# full screen, the picture fills the screen with no bars, as the window
# showed it scaled by 1.6. A picture "whole on the screen" is so the
# windowed one scaled up (ImageMagick's box filter): the box around what is
# not black within 3 pixels of it on every side, and under 1% of the
# pixels (7,864) off by more than 30%. A picture cut to the window's own
# size fails both (measured: its box starts at the window's corner and is
# cut at its right edge, and 25,016 pixels differ). The title screen's text
# cursor blinks, so each look takes screenshots until one shows what is
# expected, within the time limit.
#
# Scenarios:
#   a. No window manager: Alt+Enter at the title screen makes the window
#      cover the screen (1024x768+0+0) with the picture whole; Alt+Enter
#      again gives the window back at its place and size, showing exactly
#      what it showed before.
#   b. A window manager that was killed (openbox, SIGKILL), its properties
#      left on the root window naming a window that has gone: the same as a,
#      and no X error ends the program.
#   c. Full screen from the start (MALVIX_FULLSCREEN=1), no window manager:
#      the screen covered; Alt+Enter gives the window it would have had
#      (640x480, centred), whose picture scaled up is what the screen
#      showed; Alt+Enter again the screen as it was.
#   d. With a window manager (openbox): Alt+Enter full screen and back, the
#      window at its place and size again.
#   Each then ends on Esc at the title screen with status 0.
set -uo pipefail
e2e_name=e2e-full-screen
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 1 ]; then
  echo "usage: $0 path/to/malvix" >&2
  exit 2
fi
malvix=$(realpath "$1")

e2e_setup Xvfb xdotool xdpyinfo xwininfo xprop import convert compare openbox
[ -x "$malvix" ] || fail "no program at $1"

readonly SCREEN=1024x768+0+0
readonly CENTRED=640x480+192+144
wm_pid=""
full_screen_cleanup() {
  [ -n "$wm_pid" ] && end_process "$wm_pid"
  cleanup
}
trap full_screen_cleanup EXIT

start_xvfb
say "X server on $DISPLAY"
voice="$work/voice"
mkdir -p "$voice"
head -c 8000 /dev/zero | tr '\0' '\125' >"$voice/ZAR.VOI"

# The window's place and size on the screen, WxH+X+Y.
geometry_of() {
  xwininfo -id "$win" | awk '
    /Absolute upper-left X/ { x = $NF }
    /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF }
    /^ *Height:/ { h = $NF }
    END { print w "x" h "+" x "+" y }'
}

# Waits until the window's place and size are $1.
await_geometry() {
  local deadline=$((SECONDS + TIMEOUT)) seen=""
  until seen=$(geometry_of) && [ "$seen" = "$1" ]; do
    ((SECONDS < deadline)) || fail "the window is $seen, expected $1"
    sleep 0.1
  done
  say "$step: the window is $1"
}

# The box around what is not black in picture $1: "W H X Y".
content_box() {
  convert "$1" -alpha off -fuzz 10% -trim -format '%w %h %X %Y' info: | tr -d +
}

# Screenshot $1 shows the picture of area $3 of screenshot $2, scaled to
# the whole screen.
whole_on_screen() {
  local shot=$1 windowed=$2 area=$3 expected="$work/expected.png" seen want off
  convert "$windowed" -crop "$area" +repage -scale '1024x768!' "$expected" || return 1
  seen=$(content_box "$shot") want=$(content_box "$expected")
  off=$(pixels_off 30% "$expected" "$shot")
  echo "box $seen (expected $want), $off pixels off"
  awk -v s="$seen" -v w="$want" 'BEGIN {
    split(s, a, " "); split(w, b, " ")
    for (i = 1; i <= 4; ++i) if (a[i] - b[i] > 3 || b[i] - a[i] > 3) exit 1
  }' && [ "$off" -lt 7864 ]
}
# Screenshot $1's area $3, scaled to the whole screen, is screenshot $2.
scales_to() { whole_on_screen "$2" "$1" "$3"; }

# How many pixels of pictures $2 and $3 differ by more than $1.
pixels_off() {
  compare -metric AE -fuzz "$1" "$2" "$3" null: 2>&1 | awk '{ printf "%d", $1 }'
}

# Area $3 of screenshots $1 and $2 is the same.
same_area() {
  local off
  convert "$1" -crop "$3" +repage "$work/area-1.png" && convert "$2" -crop "$3" +repage "$work/area-2.png" ||
    return 1
  off=$(pixels_off 0 "$work/area-1.png" "$work/area-2.png")
  echo "$off pixels differ"
  [ "$off" -eq 0 ]
}

# Takes screenshots of the whole screen into $work/$1 until predicate $2
# (called with the file and any further arguments) holds.
await_root() {
  local file="$work/$1" check=$2 seen="no screenshot could be taken"
  shift 2
  local deadline=$((SECONDS + TIMEOUT))
  until timeout 10 import -window root "$file" 2>>"$work/import.log" && seen=$("$check" "$file" "$@"); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended; last screenshot: $seen"
    ((SECONDS < deadline)) || fail "not seen within ${TIMEOUT}s; last screenshot ($file): $seen"
    sleep 0.2
  done
  say "$step: $seen"
}

# Scenario $1, started: the window at $2 (its place and size seen when it is
# not given), full screen and back.
full_and_back() {
  local name=$1 place=${2:-}
  step="$name. title screen"
  await_screen "$name-title.png" is_title
  [ -n "$place" ] || place=$(geometry_of)
  await_geometry "$place"
  timeout 10 import -window root "$work/$name-windowed.png" || fail "no screenshot"
  key alt+Return
  step="$name. full screen"
  await_geometry "$SCREEN"
  await_root "$name-full.png" whole_on_screen "$work/$name-windowed.png" "$place"
  key alt+Return
  step="$name. back in the window"
  await_geometry "$place"
  await_root "$name-back.png" same_area "$work/$name-windowed.png" "$place"
}

# Ends scenario $1 with Esc at the title screen.
end_at_title() {
  key Escape
  step="$1. after Esc"
  expect_status 0
  say "$step: status 0"
}

# Starts openbox for scenario $1 (wm_pid) and waits until it says it runs.
start_openbox() {
  openbox >"$work/openbox-$1.log" 2>&1 &
  wm_pid=$!
  local deadline=$((SECONDS + TIMEOUT))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    ((SECONDS < deadline)) || fail "openbox did not start"
    sleep 0.1
  done
}

start_malvix a "$voice"
full_and_back a "$CENTRED"
end_at_title a

step="b. a window manager killed"
start_openbox b
kill -KILL "$wm_pid"
wait "$wm_pid" 2>/dev/null
wm_pid=""
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox took its properties along"
start_malvix b "$voice"
full_and_back b "$CENTRED"
end_at_title b

xprop -root -remove _NET_SUPPORTING_WM_CHECK
xprop -root -remove _NET_SUPPORTED
start_malvix c "$voice" MALVIX_FULLSCREEN=1
step="c. title screen, full screen"
await_geometry "$SCREEN"
await_screen c-title.png is_title
timeout 10 import -window root "$work/c-full.png" || fail "no screenshot"
key alt+Return
step="c. in the window"
await_geometry "$CENTRED"
await_root c-windowed.png scales_to "$work/c-full.png" "$CENTRED"
key alt+Return
step="c. full screen again"
await_geometry "$SCREEN"
await_root c-again.png same_area "$work/c-full.png" "$SCREEN"
end_at_title c

step="d. a window manager"
start_openbox d
start_malvix d "$voice"
full_and_back d
end_at_title d

say "all scenarios passed"
