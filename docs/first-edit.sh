#!/usr/bin/env bash
# Makes docs/first-edit.png, the README's picture of a first edit: the real
# editor in its window under Xvfb (the end-to-end tests' helpers), on the
# demo recording, after the README's steps 1 to 3: a position picked and
# given to 1 Begin, another to End, so that the panel of block (1) shows.
# The picture is the window alone, 640 x 480.
#
#   docs/first-edit.sh path/to/malvix [OUT.png]
#
# OUT.png defaults to docs/first-edit.png beside this script.
set -uo pipefail
e2e_name=first-edit
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../tests/e2e/lib.sh"

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 path/to/malvix [OUT.png]" >&2
  exit 2
fi
malvix=$(realpath "$1")
out=$(realpath -m "${2:-$here/first-edit.png}")

e2e_setup Xvfb xdotool xdpyinfo import convert
start_xvfb
fresh_folder demo "$here/../demo/ZAR.VOI"
start_malvix shot "$work/demo"
# Step 1: a key at the title screen.
to_editor shot
# Steps 2 and 3: a position in the wave area to 1 Begin, a later one to End.
step="shot. the block"
click_at 100 200
click_at 380 290
click_at 300 200
click_at 380 320
# The pointer rests over the block, away from its edges.
park_pointer 200 230
block_shown() {  # the panel of block (1), top left: its frame in colour
  local coloured
  coloured=$(convert "$1" -alpha off -crop "$(window_area 200 0 300 80)" +repage -colorspace HSL \
    -channel G -separate +channel -threshold 20% -format '%[fx:round(mean*w*h)]' info:)
  echo "coloured pixels in the block's panel: $coloured"
  [ "$coloured" -ge 200 ]
}
await_screen shot-block.png block_shown
convert "$work/shot-block.png" -alpha off -strip "PNG8:$out" || fail "cannot write $out"
say "wrote $out ($(identify -format '%wx%h' "$out"))"
