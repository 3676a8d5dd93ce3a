#!/usr/bin/env bash
# End to end: what the window tells the person at it, read as a person
# reads it, under Xvfb with a window manager (openbox): the title as the
# window manager shows it (_NET_WM_NAME), screenshots of the F1 box and of
# the closing screen.
#
#   e2e_notices.sh path/to/malvix ZAR.VOI
#
#   a. After an Erase, Ctrl+S: the title names the copy by its whole path,
#      then, some seconds on, goes back to the file's name alone.
#   b. F: "follow on", F again: "follow off".
#   c. Ctrl+Z: "*" and "Undid Erase"; Ctrl+Y: "Redid Erase", no "*" (the
#      Erase is what was saved).
#   d. F1: the box "Malvix: keys" fits the screen (1024 x 768 here, so any
#      of 1280 x 960) and is shot; Return closes it.
#   e. Ctrl+Z, then the title box: the closing screen's lines of ours,
#      both of them (the save named, the later edits not saved), shot;
#      Ctrl+D ends with status 0.
set -uo pipefail
e2e_name=e2e_notices
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 2 ]; then
  echo "usage: $0 path/to/malvix ZAR.VOI" >&2
  exit 2
fi
malvix=$(realpath "$1")
original=$(realpath "$2")

e2e_setup Xvfb xdotool xdpyinfo xwininfo xprop import convert openbox
start_xvfb
say "X server on $DISPLAY"
start_openbox_manager

fresh_folder n
start_malvix n "$work/n"
to_editor n
erase_block n
step="a. Ctrl+S"
key ctrl+s
await_title "ZAR.VOI $DASH saved as $work/n/ZAR-edited.VOI $DASH Malvix"
step="a. the notice's end"
await_title "ZAR.VOI $DASH Malvix"

step="b. F"
key f
await_title "ZAR.VOI $DASH follow on $DASH Malvix"
step="b. F again"
key f
await_title "ZAR.VOI $DASH follow off $DASH Malvix"

step="c. Ctrl+Z"
key ctrl+z
await_title "*ZAR.VOI $DASH Undid Erase $DASH Malvix"
step="c. Ctrl+Y"
key ctrl+y
await_title "ZAR.VOI $DASH Redid Erase $DASH Malvix"

step="d. F1"
key F1
await_box "Malvix: keys"
read -r box_w box_h < <(xwininfo -id "$box" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
say "$step: the box is $box_w x $box_h on a screen of $screen_w x $screen_h"
((box_w <= screen_w && box_h <= screen_h)) || fail "the box ($box_w x $box_h) is larger than the screen"
timeout 10 import -window root "$work/d-keys-box.png" 2>>"$work/import.log" || fail "no screenshot"
xdo key --window "$box" Return || fail "xdotool could not press Return"
await_box_gone "Malvix: keys"

step="e. Ctrl+Z"
key ctrl+z
await_title "*ZAR.VOI $DASH Undid Erase $DASH Malvix"
step="e. title box"
click_at 80 10
# Our two lines: light grey on text rows 7 and 8 (screen lines 84..111).
both_lines() {
  local first second
  first=$(count_colour "$1" '#AAAAAA' "$(window_area 0 84 639 97)")
  second=$(count_colour "$1" '#AAAAAA' "$(window_area 0 98 639 111)")
  echo "grey pixels on rows 7 and 8: $first, $second"
  is_closing "$1" >/dev/null && [ "$first" -ge 100 ] && [ "$second" -ge 100 ]
}
step="e. closing screen"
await_screen e-closing.png both_lines
step="e. Ctrl+D"
key ctrl+d
expect_status 0
say "all seen"
