# Helpers shared by the end-to-end scripts (sourced, not run): an X server of
# their own, the real program started in a directory of its own, screenshots
# of its window and what they show, clicks at screen positions, and what a
# recording of the sound card (SDL's disk audio driver) holds.
#
# A script sets `e2e_name` (the prefix of its messages), sources this file and
# calls e2e_setup. Every wait is bounded (MALVIX_E2E_TIMEOUT seconds, default
# 15). A failure names the scenario and step and what was seen, and keeps the
# screenshots, logs and sound recordings. MALVIX_E2E_SHOTS=dir copies the
# screenshots there after a run.
set -uo pipefail

readonly TIMEOUT=${MALVIX_E2E_TIMEOUT:-15}
: "${e2e_name:=e2e}"

step="setting up"
work=""
xvfb_pid=""
app_pid=""
helper_pids=()  # processes of a script's own (a FIFO's reader) to end with it
fake_socket=""  # the socket of a display a script serves itself, removed at the end
win=""
status=""
failed=0

# scripts/test.sh turns on AddressSanitizer's leak detector for the sanitizer
# build. SDL loads libdbus, whose allocations live to the end of the process
# and are reported as leaks (and, depending on the machine, X and GL drivers'
# too), so the binaries these scripts start run with leak detection off; the
# rest of ASan and UBSan stays on, and the unit tests still look for the
# program's own leaks.
readonly SANITIZER_ENV=("ASAN_OPTIONS=${ASAN_OPTIONS:+${ASAN_OPTIONS}:}detect_leaks=0")

say() { echo "${e2e_name}: $*"; }
fail() {
  failed=1
  echo "${e2e_name}: FAILED in ${step}: $*" >&2
  if [ -n "$work" ]; then
    for f in "$work"/*.out "$work"/*.err "$work"/xdotool.log "$work"/import.log; do
      [ -s "$f" ] && echo "${e2e_name}: $(basename "$f"): $(head -c 400 "$f" | tr '\n' '|')" >&2
    done
    echo "${e2e_name}: screenshots and logs kept in $work" >&2
  fi
  exit 1
}

# Ends process $1: SIGTERM, and SIGKILL when it has not ended within 5 s (a
# program that failed may not answer SIGTERM any more, a stopped one is let
# go on to take it).
end_process() {
  kill "$1" 2>/dev/null || return 0
  kill -CONT "$1" 2>/dev/null  # a stopped process takes SIGTERM once it goes on
  local deadline=$((SECONDS + 5))
  while kill -0 "$1" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

cleanup() {
  local pid
  for pid in "${helper_pids[@]}"; do end_process "$pid"; done
  [ -n "$fake_socket" ] && rm -f "$fake_socket"
  [ -n "$app_pid" ] && end_process "$app_pid"
  [ -n "$xvfb_pid" ] && end_process "$xvfb_pid"
  if [ -n "$work" ]; then
    if [ -n "${MALVIX_E2E_SHOTS:-}" ]; then
      mkdir -p "$MALVIX_E2E_SHOTS" && cp "$work"/*.png "$MALVIX_E2E_SHOTS"/ 2>/dev/null
    fi
    [ "$failed" -eq 0 ] && rm -rf "$work"
  fi
}

# Checks that the tools named are there and makes the working directory.
e2e_setup() {
  trap cleanup EXIT
  trap 'fail "interrupted"' INT TERM
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/malvix-${e2e_name}.XXXXXX") || fail "no temporary directory"
}

# --- the X server -----------------------------------------------------------

# Starts Xvfb on the first free display from :90 up, kept as it is between
# clients (-noreset).
start_xvfb() { launch_xvfb -noreset; }
# The same, resetting whenever its last client leaves, as an X server does
# by default.
start_resetting_xvfb() { launch_xvfb; }

# Starts Xvfb with the extra arguments given on the first free display from
# :90 up. A display is ours once the server answers and its lock file names
# our server's process.
launch_xvfb() {
  local n lock_pid
  for n in $(seq 90 189); do
    if [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; then
      continue
    fi
    Xvfb ":${n}" -screen 0 1024x768x24 -nolisten tcp "$@" >"$work/xvfb-${n}.log" 2>&1 &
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

# Starts openbox as the display's window manager, a helper ended at the
# end, and waits until it says it runs.
start_openbox_manager() {
  openbox >"$work/openbox.log" 2>&1 &
  helper_pids+=($!)
  local deadline=$((SECONDS + TIMEOUT))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    ((SECONDS < deadline)) || fail "openbox did not start"
    sleep 0.1
  done
}

# An X server with a window manager on it, as a desktop has, and no
# session bus reachable (DBUS_SESSION_BUS_ADDRESS names a socket that is
# not there), so that the machine's own desktop portal is never asked and a
# file chooser is zenity's.
start_desktop_without_bus() {
  start_xvfb
  say "X server on $DISPLAY"
  start_openbox_manager
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here"
  export NO_AT_BRIDGE=1 # GTK's accessibility bridge wants a session bus too
}

# Waits for the file chooser's dialog titled $1 to be shown and to have
# the keyboard, while the program that asked (app_pid) runs.
await_dialog() {
  local deadline=$((SECONDS + TIMEOUT)) dialog=""
  until [ -n "$dialog" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$dialog" ]; do
    ((SECONDS < deadline)) || fail "no dialog '$1' with the keyboard within ${TIMEOUT}s"
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended without a dialog: $(cat "$work"/*.err)"
    dialog=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    sleep 0.1
  done
  say "$step: the dialog '$1' is up"
}

# Claims a display number for a socket the script serves itself (no X
# server): the first from :190 up with no server and no socket. Sets
# `fake_display` (":N") and `fake_socket` (its path, removed at the end);
# the script's server is to bind it, then await_fake_socket.
claim_fake_display() {
  local n
  for n in $(seq 190 289); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      fake_display=":$n"
      fake_socket="/tmp/.X11-unix/X${n}"
      mkdir -p /tmp/.X11-unix
      return 0
    fi
  done
  fail "no free display number from :190 to :289"
}
# Waits until the script's server has made the socket.
await_fake_socket() {
  local deadline=$((SECONDS + TIMEOUT))
  until [ -S "$fake_socket" ]; do
    ((SECONDS < deadline)) || fail "the socket $fake_socket did not appear"
    sleep 0.05
  done
}

# --- the program ------------------------------------------------------------

# Starts the program ($malvix, set by the script) in directory $2 under name $1, with extra
# environment settings after that (they may override the silent sound card
# chosen here); its output goes to $work/$1.out and .err, its recovery
# journals to $work/state/malvix, never the user's own. With --closed
# first, it starts with standard error closed instead; with --out PATH,
# standard output goes to PATH (opened for writing, a FIFO too); with
# --limit 'ULIMIT OPTIONS', under that limit of the shell's ulimit.
start_malvix() {
  local closed=0 out="" limit=""
  while :; do
    case "$1" in
      --closed) closed=1 ;;
      --out) out=$2 && shift ;;
      --limit) limit=$2 && shift ;;
      *) break ;;
    esac
    shift
  done
  local name=$1 dir=$2
  shift 2
  # shellcheck disable=SC2154 # the script sets malvix
  (
    cd "$dir" || exit 1
    if [ "$closed" -eq 1 ]; then exec 2>&-; else exec 2>"$work/$name.err"; fi
    exec >"${out:-$work/$name.out}"
    # shellcheck disable=SC2086 # the limit's options, split
    [ -z "$limit" ] || ulimit $limit || exit 1
    exec env -u MALVIX_MEMORY_KB -u MALVIX_MOUSE -u MALVIX_FULLSCREEN -u MALVIX_CPU \
      "${SANITIZER_ENV[@]}" SDL_AUDIODRIVER=dummy MALVIX_SCALE=1 XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" "$@" \
      "$malvix"
  ) &
  app_pid=$!
  step="$name. waiting for the window"
  # By process, so that the window of a program that has just ended, which
  # the server may not have destroyed yet, is never taken for it.
  win=$(timeout "$TIMEOUT" xdotool search --sync --onlyvisible --pid "$app_pid" --name 'Malvix$' |
    head -n 1)
  [ -n "$win" ] || fail "no window named Malvix appeared within ${TIMEOUT}s"
}

# Waits up to $1 seconds (default TIMEOUT) for the program to end; sets
# `status`.
await_exit() {
  local limit=${1:-$TIMEOUT}
  local deadline=$((SECONDS + limit))
  while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the program was still running after ${limit}s"
    sleep 0.1
  done
  wait "$app_pid"
  status=$?
  app_pid=""
}

# Waits up to $1 seconds (a fraction allowed) for the program to end, by the
# wall clock from the call; sets `status` and `elapsed` (seconds taken).
await_exit_within() {
  local limit=$1 start=$EPOCHREALTIME
  elapsed=0
  while kill -0 "$app_pid" 2>/dev/null; do
    elapsed=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    between "$elapsed" 0 "$limit" || fail "the program was still running after ${limit}s"
    sleep 0.02
  done
  elapsed=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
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

# --- positions ----------------------------------------------------------------

# The window is 640 x 480 (MALVIX_SCALE=1) and shows the 640 x 350 screen:
# x is the same, 480 window lines hold 350 screen lines. Each window line
# shows the screen lines it covers, so a window line where two meet
# may mix two neighbouring screen lines; checks look at areas or at columns
# several lines high, never at a single line.

# The first window line that shows screen line $1 (a click there lands on it).
window_y() { echo $((($1 * 480 + 349) / 350)); }
# The last window line that shows nothing but screen lines up to $1.
window_y_last() { echo $((($1 + 1) * 480 / 350 - 1)); }
# The window's area WxH+X+Y for the screen's rectangle x0..x1 × y0..y1
# (inclusive).
window_area() {
  local x0=$1 y0=$2 x1=$3 y1=$4 wy0 wy1
  wy0=$(window_y "$y0") wy1=$(window_y_last "$y1")
  echo "$((x1 - x0 + 1))x$((wy1 - wy0 + 1))+${x0}+${wy0}"
}

# --- the mouse ------------------------------------------------------------------

xdo() {
  echo "xdotool $*" >>"$work/xdotool.log"
  timeout 10 xdotool "$@" 2>>"$work/xdotool.log"
}

# A click of the left button at screen position ($1, $2).
click_at() {
  xdo mousemove --window "$win" "$1" "$(window_y "$2")" click 1 || fail "xdotool could not click"
}

# The left button held at screen position ($1, $2) for $3 seconds.
hold_at() {
  xdo mousemove --window "$win" "$1" "$(window_y "$2")" mousedown 1 ||
    fail "xdotool could not press the button"
  sleep "$3"
  xdo mouseup 1 || fail "xdotool could not release the button"
}

# Takes the pointer to screen position ($1, $2) without a click, out of the
# way of what the next screenshot looks at.
park_pointer() {
  xdo mousemove --window "$win" "$1" "$(window_y "$2")" || fail "xdotool could not move the pointer"
}

# A key press and release, sent to the window. A key that ends the program
# can take the window with it while xdotool is still at work, so xdotool's
# complaints only go to the log: the next step tells whether the key arrived.
# xdotool then gives up before the release, leaving the key held in the X
# server, which repeats it into the next program's window; the key is
# released again through the server, whatever window has the focus.
key() {
  xdo key --window "$win" "$1" || true
  xdo keyup "$1" || true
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

# Takes screenshots of the window into $work/$1 until predicate $2 (called
# with the file and any further arguments) holds.
await_screen() {
  local file="$work/$1" check=$2 seen="no screenshot could be taken"
  shift 2
  local deadline=$((SECONDS + TIMEOUT))
  while :; do
    # import waits for a click to choose a window when the one named has
    # gone, so it gets a time limit of its own.
    if timeout 10 import -window "$win" "$file" 2>>"$work/import.log"; then
      if seen=$("$check" "$file" "$@"); then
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

# The scroll bar's thumb in a screenshot: prints "LEFT RIGHT" in screen x.
# The thumb is a white-framed box over the track (x 22..617, lines 254..267)
# with a dotted fill; the track's own dots are dark grey, and a white line
# at x 21 closes it on the left. A column that is white all the way down
# through lines 256..265 is one of those lines: the one at 21, the thumb's
# left side (21 itself when the thumb is at the start) and its right side.
thumb_of() {
  local area
  area=$(window_area 21 256 618 265)
  convert "$1" -alpha off -crop "$area" +repage -depth 8 txt:- | awk '
    /^#/ { next }
    {
      split($1, xy, /[,:]/)
      x = xy[1] + 21
      seen[x] = 1
      hex = ""
      for (i = 2; i <= NF; ++i) if ($i ~ /^#/) { hex = toupper(substr($i, 1, 7)); break }
      if (hex != "#FFFFFF") broken[x] = 1
    }
    END {
      n = 0
      for (x = 21; x <= 618; ++x) if ((x in seen) && !(x in broken)) col[n++] = x
      if (n < 2) { print "none"; exit 1 }
      left = (n >= 3) ? col[n - 2] : col[0]
      print left, col[n - 1]
    }'
}

# The play cursor's column in a screenshot: the column of the wave area with
# the most light cyan pixels (at least 20), or "none".
cursor_column() {
  convert "$1" -alpha off -crop "$(window_area 0 101 639 249)" +repage -depth 8 txt:- | awk '
    /#55FFFF/ { split($1, xy, /[,:]/); n[xy[1]]++ }
    END {
      best = -1; most = 0
      for (x in n) if (n[x] > most) { most = n[x]; best = x }
      if (most >= 20) print best; else print "none"
    }'
}
cursor_shown() {  # a column right of $2 (-1: any)
  local x
  x=$(cursor_column "$1")
  echo "play cursor at column $x"
  [ "$x" != none ] && [ "$x" -gt "$2" ]
}
cursor_gone() {
  local x
  x=$(cursor_column "$1")
  echo "play cursor at column $x"
  [ "$x" = none ]
}

# The thumb measured (sets thumb_left, thumb_right, thumb_width), checked
# with an arithmetic condition on them.
thumb_is() {
  local span
  span=$(thumb_of "$1") || { echo "no thumb in the scroll bar"; return 1; }
  read -r thumb_left thumb_right <<<"$span"
  thumb_width=$((thumb_right - thumb_left + 1))
  echo "thumb at x $thumb_left..$thumb_right, $thumb_width wide"
  (($2))
}
# Waits for the condition, then for the screen to settle: two screenshots
# half a second apart agree (the last redraw may still be on its way when the
# condition first holds). Sets the thumb's figures from the last one.
await_thumb() {
  local name=$1 condition=$2 previous=""
  local deadline=$((SECONDS + TIMEOUT))
  while :; do
    await_screen "$name" thumb_is "$condition"
    thumb_is "$work/$name" 1 >/dev/null  # the check ran in a subshell
    [ "$previous" = "$thumb_left $thumb_right" ] && return 0
    ((SECONDS < deadline)) ||
      fail "the thumb did not settle within ${TIMEOUT}s: at x ${previous/ /..}, then at x $thumb_left..$thumb_right"
    previous="$thumb_left $thumb_right"
    sleep 0.5
  done
}

# --- sound ------------------------------------------------------------------------

# A sound card that can be made to fail: SDL's disk driver writes into the
# FIFO $work/$1.fifo, whose reader keeps what it reads in $work/$1.raw.
# card_fails ends the reader, so that the card's next write fails and SDL
# reports the device lost.
start_failing_card() {
  mkfifo "$work/$1.fifo" || fail "cannot make a FIFO"
  cat "$work/$1.fifo" >"$work/$1.raw" &
  card_reader_pid=$!
  helper_pids+=("$card_reader_pid")
}
card_fails() {
  kill "$card_reader_pid" 2>/dev/null
  wait "$card_reader_pid" 2>/dev/null
}
# The reader stops without going away: once the FIFO is full the card's
# writes wait, and SDL's audio thread with them, for as long as it stays
# stopped (the cleanup ends it).
card_stalls() {
  kill -STOP "$card_reader_pid" || fail "cannot stop the FIFO's reader"
}

# Waits until file $2 holds line $1.
await_line() {
  local deadline=$((SECONDS + TIMEOUT))
  until grep -qxF -- "$1" "$2"; do
    ((SECONDS < deadline)) || fail "no line '$1' in $(basename "$2") within ${TIMEOUT}s"
    sleep 0.05
  done
}

# Waits until file $2 holds a line that matches the extended regular
# expression $1 whole.
await_line_like() {
  local deadline=$((SECONDS + TIMEOUT))
  until grep -qxE -- "$1" "$2"; do
    ((SECONDS < deadline)) || fail "no line like '$1' in $(basename "$2") within ${TIMEOUT}s"
    sleep 0.05
  done
}

# The size in the save line of file $1 about copy $2: the number between
# "(" and " bytes)".
saved_size() {
  sed -nE "s/^malvix: saved the recording \(([0-9]+) bytes\) as $2(,.*)?$/\1/p" "$1" | tail -n 1
}

# Fails unless file $2 holds line $1 exactly once.
expect_line_once() {
  local count
  count=$(grep -cxF -- "$1" "$2")
  [ "$count" -eq 1 ] || fail "the line '$1' appears $count times in $(basename "$2"), expected once"
}

# What a raw recording of the sound card holds (signed 16-bit, mono, 48 kHz,
# this machine's byte order). The sound is the stretch from the first to the
# last 50 ms window whose RMS is at least 1000 (full-scale speech measures
# over 10,000, the speaker at rest exactly 0), its ends found to the sample
# (the first and last sample of magnitude 1000 or more next to those
# windows). Prints one line, times in seconds:
#   total=<length> start=<s> end=<s> duration=<s> rms=<RMS of the stretch>
#   after=<time from the end of the sound to the end of the recording>
#   peak_after=<largest magnitude in the whole windows from 50 ms after it>
# or "total=<length> sound=none" when nothing sounds.
pcm_analyse() {
  od -An -v -td2 -w2 "$1" | awk '
    BEGIN { rate = 48000; win = 2400; level = 1000 }
    {
      v = $1 + 0; a = v < 0 ? -v : v
      w = int(n / win)
      sq[w] += v * v
      if (a > peak[w]) peak[w] = a
      if (a >= level) { if (!(w in first)) first[w] = n; last[w] = n }
      ++n
    }
    END {
      nw = int(n / win)
      s = -1; e = -1
      for (w = 0; w < nw; ++w) if (sqrt(sq[w] / win) >= level) { if (s < 0) s = w; e = w }
      if (s < 0) { printf "total=%.3f sound=none\n", n / rate; exit }
      a0 = first[s]; if ((s - 1) in first) a0 = first[s - 1]
      a1 = last[e]; if ((e + 1) in last) a1 = last[e + 1]
      total = 0; for (w = s; w <= e; ++w) total += sq[w]
      rms = sqrt(total / ((e - s + 1) * win))
      m = 0
      for (w = int((a1 + 1 + win + win - 1) / win); w < nw; ++w) if (peak[w] > m) m = peak[w]
      printf "total=%.3f start=%.3f end=%.3f duration=%.3f rms=%.0f after=%.3f peak_after=%d\n", \
        n / rate, a0 / rate, (a1 + 1) / rate, (a1 + 1 - a0) / rate, rms, (n - a1 - 1) / rate, m
    }' || fail "cannot analyse $1"
}

# The value of key $1 in an analysis line $2.
field() {
  sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"
}

# Succeeds when number $1 lies within [$2, $3].
between() {
  awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v != "" && v + 0 >= lo + 0 && v + 0 <= hi + 0) }'
}

# The playing time of a voice file of $1 bytes, in seconds: 8 samples a
# byte, 1,193,182 / 72 samples a second.
voice_seconds() {
  awk -v b="$1" 'BEGIN { printf "%.3f", b * 8 * 72 / 1193182 }'
}

# --- the editor's work, shared by the scripts that edit and save ---------------

# Takes the script's arguments, path/to/malvix [path/to/close_window]
# ZAR.VOI (close_window's path with --close-window first), as absolute
# paths: sets malvix, close_window and demo. Any other count is the usage
# line and status 2.
take_arguments() {
  local usage="path/to/malvix ZAR.VOI" count=2
  if [ "${1:-}" = --close-window ]; then
    usage="path/to/malvix path/to/close_window ZAR.VOI" count=3
    shift
  fi
  if [ $# -ne "$count" ]; then
    echo "usage: $0 $usage" >&2
    exit 2
  fi
  malvix=$(realpath "$1")
  [ "$count" -eq 2 ] || close_window=$(realpath "$2")
  demo=$(realpath "${!#}")
}

# What the scripts that edit the demo set up first: the window's tools and
# those given checked, the scratch folder, the X server, `original` (the
# demo recording copied) and `erased` (it as the Erase leaves it).
start_editing() {
  e2e_setup Xvfb xdotool xdpyinfo xwininfo import convert cmp "$@"
  start_xvfb
  say "X server on $DISPLAY"
  original="$work/original.VOI"
  cp "$demo" "$original"
  erased="$work/erased.VOI"
  erased_of "$original" "$erased"
}

# A fresh folder $work/$1 holding ZAR.VOI (the recording $2, else the
# script's $original) and nothing else.
fresh_folder() {
  rm -rf "${work:?}/$1"
  mkdir -p "$work/$1"
  # shellcheck disable=SC2154 # the script sets original
  cp "${2:-$original}" "$work/$1/ZAR.VOI"
}

# The files in folder $1 other than ZAR.VOI, one line.
others_in() {
  find "$1" -mindepth 1 -maxdepth 1 ! -name ZAR.VOI -printf '%f ' | sort
}

# Brings the program just started as scenario $1 from the title screen to
# the editor.
to_editor() {
  step="$1. title screen"
  await_screen "$1-title.png" is_title
  key Return
  step="$1. editor screen"
  await_screen "$1-editor.png" is_editor
}

# White pixels of the waveform inside block (1) (screen x 110..290, the
# lower half of the wave area) in screenshot $1: none once it is erased
# ($2 erased, the default), many while it is whole ($2 whole).
wave_in_block() {
  local white
  white=$(count_colour "$1" '#FFFFFF' "$(window_area 110 200 289 249)")
  echo "white pixels of the waveform in the block: $white"
  [ "${2:-erased}" = erased ] && [ "$white" -eq 0 ] && return 0
  [ "${2:-erased}" = whole ] && [ "$white" -ge 500 ]
}

# The Erase of scenario $1: a position picked and given to 1 Begin, another
# to End, Erase.
erase_block() {
  step="$1. the Erase"
  click_at 100 200
  click_at 380 290
  click_at 300 200
  click_at 380 320
  click_at 220 30
  park_pointer 600 340
  await_screen "$1-erased.png" wave_in_block erased
}

# Writes to $2 the recording $1 with bytes 150 to 450, both included, made
# 0xFF: what the Erase makes of it.
erased_of() {
  {
    head -c 150 "$1"
    head -c 301 /dev/zero | tr '\0' '\377'
    tail -c +452 "$1"
  } >"$2"
}

# Fails unless files $1 and $2 are the same bytes.
expect_same() {
  cmp -s "$1" "$2" || fail "$1 differs from $(basename "$2"): $(cmp "$1" "$2" 2>&1 | head -n 1)"
}

# The bytes of window $1's text property $2. xprop, in the C locale whatever
# the caller's, writes the bytes outside ASCII as octal escapes, which
# printf's %b turns back into bytes.
window_text() {
  local line
  line=$(LC_ALL=C xprop -id "$1" -notype "$2" 2>/dev/null) || return 1
  [[ $line == "$2 = \""*'"' ]] || return 1
  line=${line#"$2 = \""}
  printf '%b' "${line%'"'}"
}

# The title of window $1 as a window manager shows it: its _NET_WM_NAME.
window_title() { window_text "$1" _NET_WM_NAME; }

# The en dash of the window's titles, as its UTF-8 bytes, so that a script
# reads the same in every locale.
readonly DASH=$'\xe2\x80\x93'

# Waits until the window's title, as the window manager reads it, is $1.
await_title() {
  local deadline=$((SECONDS + TIMEOUT)) title=""
  until title=$(window_title "$win") && [ "$title" = "$1" ]; do
    ((SECONDS < deadline)) || fail "the title is '$title', expected '$1'"
    sleep 0.1
  done
  say "$step: the title is '$1'"
}

# Waits until the window's title matches the extended regular expression $1.
await_title_like() {
  local deadline=$((SECONDS + TIMEOUT)) title=""
  until title=$(window_title "$win") && [[ $title =~ $1 ]]; do
    ((SECONDS < deadline)) || fail "the title is '$title', not like '$1'"
    sleep 0.1
  done
  say "$step: the title is '$title'"
}

# Waits for a message box titled $1; sets `box`. Unless $2 is given (a box
# shown after the window has gone), the program must still run meanwhile.
await_box() {
  local deadline=$((SECONDS + TIMEOUT))
  box=""
  until [ -n "$box" ]; do
    box=$(xwininfo -root -tree | awk -v t="\"$1\"" 'index($0, t) { print $1; exit }')
    [ -n "$box" ] && break
    ((SECONDS < deadline)) || fail "no box '$1' within ${TIMEOUT}s"
    [ -n "${2:-}" ] || kill -0 "$app_pid" 2>/dev/null || fail "the program ended without the box '$1'"
    sleep 0.1
  done
  box=$((box))
  say "$step: the box '$1' is shown"
}

# The question asked before unsaved edits could be lost; sets `box`.
await_question() { await_box "Malvix: unsaved edits"; }

# Clicks the middle one of three buttons of one width, centred on the box's
# last third: Discard.
click_discard() {
  local box_w box_h
  read -r box_w box_h < <(xwininfo -id "$box" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
  xdo mousemove --window "$box" $((box_w / 2)) $((box_h * 4 / 5)) click 1 ||
    fail "xdotool could not click Discard"
}

# Scenario $1's title box, then the closing screen with our lines on it.
to_closing_screen() {
  step="$1. title box"
  click_at 80 10
  step="$1. closing screen"
  await_screen "$1-closing.png" is_closing
}

# Waits until no window titled $1 is left.
await_box_gone() {
  local deadline=$((SECONDS + TIMEOUT))
  while xwininfo -root -tree | grep -qF "\"$1\""; do
    ((SECONDS < deadline)) || fail "the box '$1' stayed"
    sleep 0.1
  done
}
