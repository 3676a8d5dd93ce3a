#!/usr/bin/env bash
# End to end: the editor at work in its real window, on the demo recording,
# in an X server of its own (Xvfb), driven with xdotool at screen positions
# and watched through screenshots checked pixel by pixel.
#
#   e2e_editor.sh path/to/malvix path/to/ZAR.VOI
#
# One session, step by step:
#   1. Zoom In: the scroll bar's thumb gets narrower; Out: as wide as before.
#   2. The forward scroll arrow: a short click moves the thumb one step; the
#      same button held for 1.2 s (it repeats after 300 ms, then every
#      100 ms) moves it several times as far.
#   3. A pick in the wave area turns the pending dot red; "1 Begin" takes the
#      position (the dot goes black); a pick further right and "End" set
#      block (1): its panel (blue face, yellow title) appears at the top
#      where the screen was black, and both marks stand as yellow lines in
#      the wave area.
#   4. Presses on the black bars around the picture do nothing: the window
#      made 1000 x 500 (bars left and right) and 640 x 660 (above and
#      below), a press on the bar beside the title box, then a pick in the
#      picture; back at 640 x 480 the pick is there (the dot is red) and the
#      program did not quit. The right button cancels the pick.
#   5. The play cursor: zoomed out to the widest view (3.9 s), Play draws a
#      light cyan line in the wave area that moves right as the sound goes
#      on; Stop takes it away. The screen itself never holds it.
#   6. The title box quits, a key at the closing screen ends the program
#      with status 0.
#   7. With --no-play-cursor's variable (MALVIX_PLAY_CURSOR=0), Play draws
#      no line.
# The thumb is measured before any block mark is set: a mark's tick in the
# scroll bar may cover the thumb's side.
set -uo pipefail
e2e_name=e2e-editor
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

# --- what the screenshots show ------------------------------------------------

readonly BLUE='#0000AA' YELLOW='#FFFF55' RED='#AA0000' BLACK='#000000'
# The top of block panel (1): its title bar, 200..300 × 0..20.
PANEL_1=$(window_area 200 0 300 20)
# The pending dot, centre (120, 290), radius 9.
DOT=$(window_area 110 280 130 300)

# The dot is red: a position is waiting for a mark.
dot_red() {
  local red
  red=$(count_colour "$1" "$RED" "$DOT")
  echo "red pixels in the pending dot: $red"
  [ "$red" -ge 100 ]
}
dot_black() {
  local red
  red=$(count_colour "$1" "$RED" "$DOT")
  echo "red pixels in the pending dot: $red"
  [ "$red" -eq 0 ]
}
# Block panel (1)'s place is black: no blue, no yellow.
no_block_panel() {
  local blue yellow black
  blue=$(count_colour "$1" "$BLUE" "$PANEL_1") yellow=$(count_colour "$1" "$YELLOW" "$PANEL_1")
  black=$(count_colour "$1" "$BLACK" "$PANEL_1")
  echo "block panel (1)'s place: $blue blue, $yellow yellow, $black black pixels"
  [ "$blue" -eq 0 ] && [ "$yellow" -eq 0 ] && [ "$black" -ge 2500 ]
}
# Block panel (1) is there, and the marks (yellow dotted lines at x 100 and
# 500) in the wave area; the dot has gone black again.
block_panel() {
  local blue yellow begin end red
  blue=$(count_colour "$1" "$BLUE" "$PANEL_1") yellow=$(count_colour "$1" "$YELLOW" "$PANEL_1")
  begin=$(count_colour "$1" "$YELLOW" "$(window_area 100 102 100 248)")
  end=$(count_colour "$1" "$YELLOW" "$(window_area 500 102 500 248)")
  red=$(count_colour "$1" "$RED" "$DOT")
  echo "block panel (1): $blue blue, $yellow yellow pixels; yellow in the wave area at" \
    "x 100: $begin, at x 500: $end; red in the dot: $red"
  [ "$blue" -ge 1000 ] && [ "$yellow" -ge 20 ] && [ "$begin" -ge 20 ] && [ "$end" -ge 20 ] &&
    [ "$red" -eq 0 ]
}

# The window is $2 x $3 and shows the picture at 4:3 between black bars:
# the bars' pixels are all black, the picture has its colours.
has_bars() {
  local size bars coloured
  size=$(convert "$1" -format '%wx%h' info:)
  bars=$(convert "$1" -alpha off -crop "$4" +repage -fill white +opaque black \
    -format '%[fx:round(mean*w*h)]' info:)
  coloured=$(count_coloured "$1")
  echo "size $size, pixels not black on the bar $4: $bars, coloured pixels: $coloured"
  [ "$size" = "$2x$3" ] && [ "$bars" -eq 0 ] && [ "$coloured" -ge 2000 ]
}

# --- the session ------------------------------------------------------------------

start_xvfb
say "X server on $DISPLAY"
mkdir -p "$work/voice"
cp "$demo" "$work/voice/ZAR.VOI"

start_malvix editor "$work/voice"
step="title screen"
await_screen 01-title.png is_title
key Return
step="editor screen"
await_screen 02-editor.png is_editor
step="editor screen, no block yet"
await_screen 02-editor.png no_block_panel

# 1. Zoom.
step="1. thumb before zooming"
await_thumb 03-thumb.png 'thumb_width >= 3'
wide_left=$thumb_left wide_width=$thumb_width
step="1. zoom In"
click_at 60 290
park_pointer 420 60
await_thumb 04-zoom-in.png "thumb_width < $wide_width"
narrow_width=$thumb_width
say "$step: thumb $wide_width wide before, $narrow_width after"
step="1. zoom Out"
click_at 60 320
park_pointer 420 60
await_thumb 05-zoom-out.png "thumb_width == $wide_width && thumb_left == $wide_left"

# 2. Scrolling forward: a click, then the button held.
step="2. a short click on the forward arrow"
start_left=$thumb_left
click_at 629 260
park_pointer 420 60
await_thumb 06-scroll-click.png "thumb_left > $start_left"
click_left=$thumb_left
short=$((click_left - start_left))
step="2. the forward arrow held 1.2 s"
hold_at 629 260 1.2
park_pointer 420 60
await_thumb 07-scroll-held.png "thumb_left > $click_left"
held=$((thumb_left - click_left))
say "$step: the thumb moved $short px for a click (x $start_left to $click_left)," \
  "$held px held (to x $thumb_left)"
# 1.2 s held: a step at once, one at 300 ms, then one every 100 ms (about
# eleven); on a busy machine fewer, but far more than one.
((held >= 4 * short && held >= 4)) ||
  fail "held, the thumb moved $held px; a single click moved it $short px"

# 3. Block (1) by clicks. The window is 8000 samples wide, 12 to a column.
step="3. pick at x 100"
click_at 100 175
await_screen 08-picked.png dot_red
step="3. 1 Begin"
click_at 380 290
await_screen 09-begin.png dot_black
no_block_panel "$work/09-begin.png" >/dev/null ||
  fail "a block panel with only Begin set: $(no_block_panel "$work/09-begin.png")"
step="3. pick at x 500"
click_at 500 175
await_screen 10-picked.png dot_red
step="3. End"
click_at 380 320
park_pointer 420 60
await_screen 11-block.png block_panel

# 4. Presses on the bars. Each shape: width, height, a bar's area (WxH+X+Y),
# the press on it (where the nearest screen position is the title box) and
# where the wave area's position (100, 175) is in the window.
for shape in "1000 500 167x500+0+0 10 10 271 250" "640 660 640x90+0+0 80 5 100 330"; do
  read -r width height bar press_x press_y pick_x pick_y <<<"$shape"
  step="4. the window at $width x $height"
  # At the screen's corner, so that a screenshot holds all of it.
  xdo windowmove "$win" 0 0 || fail "xdotool could not move the window"
  xdo windowsize "$win" "$width" "$height" || fail "xdotool could not resize the window"
  await_screen 12-bars.png has_bars "$width" "$height" "$bar"
  step="4. at $width x $height, a press on the bar at ($press_x, $press_y), a pick in the picture"
  xdo mousemove --window "$win" "$press_x" "$press_y" click 1 || fail "xdotool could not click"
  xdo mousemove --window "$win" "$pick_x" "$pick_y" click 1 || fail "xdotool could not click"
  xdo windowsize "$win" 640 480 || fail "xdotool could not resize the window"
  park_pointer 420 60
  await_screen 13-after-bars.png dot_red
  step="4. the pick cancelled"
  xdo mousemove --window "$win" 100 "$(window_y 175)" click 3 || fail "xdotool could not click"
  park_pointer 420 60
  await_screen 14-cancelled.png dot_black
done

# 5. The play cursor, in the widest view.
step="5. zoomed out"
for _ in 1 2 3 4 5 6 7 8; do click_at 60 320; done
park_pointer 420 60
step="5. Play"
click_at 615 10
park_pointer 420 60
await_screen 16-cursor.png cursor_shown -1
first=$(cursor_column "$work/16-cursor.png")
step="5. the sound goes on"
await_screen 17-cursor-later.png cursor_shown "$first"
step="5. Stop"
click_at 567 10
park_pointer 420 60
await_screen 18-stopped.png cursor_gone

# 6. Quitting.
step="6. title box"
click_at 80 10
step="6. closing screen"
await_screen 15-closing.png is_closing
key Return
step="6. after the closing screen"
expect_status 0
say "$step: status 0"

# 7. No play cursor when it is turned off.
start_malvix no-cursor "$work/voice" MALVIX_PLAY_CURSOR=0
step="7. title screen"
await_screen 20-title.png is_title
key Return
step="7. editor screen"
await_screen 21-editor.png is_editor
for _ in 1 2 3 4 5 6 7 8; do click_at 60 320; done
step="7. Play"
click_at 615 10
park_pointer 420 60
sleep 1
await_screen 22-playing.png cursor_gone
kill "$app_pid"
await_exit

say "all steps passed"
