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
#   c. Without ZAR.VOI the program ends with status 3 and says
#      "Abnormal program termination" on its standard error.
#   d. Without a mouse driver (MALVIX_MOUSE=none) it ends with status 3 and
#      the same message.
#
# Every wait is bounded (MALVIX_E2E_TIMEOUT seconds, default 15). A failure
# names the scenario and step and what was seen, and keeps the screenshots.
# MALVIX_E2E_SHOTS=dir copies the screenshots there after a run.
set -uo pipefail

readonly TIMEOUT=${MALVIX_E2E_TIMEOUT:-15}

if [ $# -ne 1 ]; then
  echo "usage: $0 path/to/malvix" >&2
  exit 2
fi
malvix=$(realpath "$1")

step="setting up"
work=""
xvfb_pid=""
app_pid=""
failed=0

say() { echo "e2e: $*"; }
fail() {
  failed=1
  echo "e2e: FAILED in ${step}: $*" >&2
  if [ -n "$work" ]; then
    for f in "$work"/*.out "$work"/*.err "$work"/xdotool.log "$work"/import.log; do
      [ -s "$f" ] && echo "e2e: $(basename "$f"): $(head -c 400 "$f" | tr '\n' '|')" >&2
    done
    echo "e2e: screenshots and logs kept in $work" >&2
  fi
  exit 1
}

cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  if [ -n "$work" ]; then
    if [ -n "${MALVIX_E2E_SHOTS:-}" ]; then
      mkdir -p "$MALVIX_E2E_SHOTS" && cp "$work"/*.png "$MALVIX_E2E_SHOTS"/ 2>/dev/null
    fi
    [ "$failed" -eq 0 ] && rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM

[ -x "$malvix" ] || fail "no program at $1"
for tool in Xvfb xdotool xdpyinfo import convert; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
work=$(mktemp -d "${TMPDIR:-/tmp}/malvix-e2e.XXXXXX") || fail "no temporary directory"

# --- the X server -----------------------------------------------------------

# Starts Xvfb on the first free display from :90 up. A display is ours once
# the server answers and its lock file names our server's process.
start_xvfb() {
  local n lock_pid
  for n in $(seq 90 189); do
    if [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; then
      continue
    fi
    Xvfb ":${n}" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb-${n}.log" 2>&1 &
    xvfb_pid=$!
    local deadline=$((SECONDS + TIMEOUT))
    while kill -0 "$xvfb_pid" 2>/dev/null && ((SECONDS < deadline)); do
      if xdpyinfo -display ":${n}" >/dev/null 2>&1; then
        lock_pid=$(tr -d ' \n' <"/tmp/.X${n}-lock" 2>/dev/null)
        if [ "$lock_pid" = "$xvfb_pid" ]; then
          export DISPLAY=":${n}"
          return 0
        fi
        break  # another server took this display first
      fi
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  fail "Xvfb did not start on any display from :90 to :189 ($(tail -n 2 "$work"/xvfb-*.log 2>/dev/null | tr '\n' ' '))"
}

# --- the program ------------------------------------------------------------

# Starts the program in directory $2 under name $1, with extra environment
# settings after that; its output goes to $work/$1.out and .err.
start_malvix() {
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && exec env -u MALVIX_MEMORY_KB -u MALVIX_MOUSE -u MALVIX_FULLSCREEN \
    SDL_AUDIODRIVER=dummy MALVIX_SCALE=1 "$@" "$malvix" >"$work/$name.out" 2>"$work/$name.err") &
  app_pid=$!
  step="$name. waiting for the window"
  # By process, so that the window of a program that has just ended, which
  # the server may not have destroyed yet, is never taken for it.
  win=$(timeout "$TIMEOUT" xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Malvix$' |
    head -n 1)
  [ -n "$win" ] || fail "no window named Malvix appeared within ${TIMEOUT}s"
}

# Waits for the program to end; sets `status`.
await_exit() {
  local deadline=$((SECONDS + TIMEOUT))
  while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the program was still running after ${TIMEOUT}s"
    sleep 0.1
  done
  wait "$app_pid"
  status=$?
  app_pid=""
}

expect_status() {
  await_exit
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

# The runtime's message for abort(), a line of its own on standard error
# (other libraries may write there too).
expect_abort_message() {
  grep -qx $'Abnormal program termination\r' "$work/$1.err" ||
    fail "standard error lacks the line 'Abnormal program termination' (CR LF)"
}

# --- screenshots --------------------------------------------------------------

# How many pixels of the picture (or of a crop of it, WxH+X+Y) are exactly
# this colour.
count_colour() {
  local file=$1 colour=$2 crop=${3:-}
  convert "$file" -alpha off ${crop:+-crop "$crop" +repage} -fill black +opaque "$colour" \
    -fill white -opaque "$colour" -format '%[fx:round(mean*w*h)]' info:
}
# How many pixels have a clear colour (neither black, white nor a grey).
count_coloured() {
  convert "$1" -alpha off -colorspace HSL -channel G -separate +channel -threshold 20% \
    -format '%[fx:round(mean*w*h)]' info:
}

# The first text row is the top 20 lines of the window (14 of 350 screen
# lines, at 480 window lines).
readonly TOP_ROW=640x20+0+0

# Each prints what it measured and succeeds when the screen is the one named.
is_title() {  # white text on the first row, no colour anywhere
  local white coloured
  white=$(count_colour "$1" '#FFFFFF' "$TOP_ROW") coloured=$(count_coloured "$1")
  echo "white pixels on the first row: $white, coloured pixels: $coloured"
  [ "$white" -ge 300 ] && [ "$coloured" -eq 0 ]
}
is_editor() {  # the graphics screen: panels and marks in colour
  local coloured
  coloured=$(count_coloured "$1")
  echo "coloured pixels: $coloured"
  [ "$coloured" -ge 2000 ]
}
is_closing() {  # light grey text on the first row, no white, no colour
  local grey white coloured
  grey=$(count_colour "$1" '#AAAAAA' "$TOP_ROW") white=$(count_colour "$1" '#FFFFFF')
  coloured=$(count_coloured "$1")
  echo "light grey pixels on the first row: $grey, white pixels: $white, coloured pixels: $coloured"
  [ "$grey" -ge 300 ] && [ "$white" -eq 0 ] && [ "$coloured" -eq 0 ]
}

# Takes screenshots of the window into $work/$1 until predicate $2 holds.
await_screen() {
  local file="$work/$1" check=$2 seen="no screenshot could be taken"
  local deadline=$((SECONDS + TIMEOUT))
  while :; do
    # import waits for a click to choose a window when the one named has
    # gone, so it gets a time limit of its own.
    if timeout 10 import -window "$win" "$file" 2>>"$work/import.log"; then
      if seen=$("$check" "$file"); then
        say "$step: $seen"
        return 0
      fi
    fi
    if ! kill -0 "$app_pid" 2>/dev/null; then
      await_exit
      fail "the program ended with status $status instead; last screenshot: $seen"
    fi
    ((SECONDS < deadline)) || fail "not seen within ${TIMEOUT}s; last screenshot ($file): $seen"
    sleep 0.2
  done
}

# A key press and release, sent to the window. A key that ends the program
# can take the window with it while xdotool is still at work, so xdotool's
# complaints only go to the log: the next step tells whether the key arrived.
key() {
  echo "key $1 to window $win:" >>"$work/xdotool.log"
  timeout 10 xdotool key --window "$win" "$1" 2>>"$work/xdotool.log" || true
}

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

start_malvix b "$voice"
step="b. title screen"
await_screen b-title.png is_title
key Return
step="b. editor screen"
await_screen b-editor.png is_editor
# The title box at the top left ends the editor: screen (80, 10) is window
# (80, 14) at 350 screen lines to 480 window lines.
timeout 10 xdotool mousemove --window "$win" 80 14 click 1 2>>"$work/xdotool.log" ||
  fail "xdotool could not click"
step="b. closing screen"
await_screen b-closing.png is_closing
key Return
step="b. after the closing screen"
expect_status 0
say "$step: status 0"

start_malvix c "$work/empty"
step="c. title screen"
await_screen c-title.png is_title
key Return
step="c. after Enter, without ZAR.VOI"
expect_status 3
expect_abort_message c
say "$step: status 3 and the message"

start_malvix d "$voice" MALVIX_MOUSE=none
step="d. title screen"
await_screen d-title.png is_title
key Return
step="d. after Enter, without a mouse driver"
expect_status 3
expect_abort_message d
say "$step: status 3 and the message"

say "all scenarios passed"
