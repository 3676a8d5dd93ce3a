#!/usr/bin/env bash
# End to end: the world turns hostile while the editor holds unsaved edits,
# and nothing is lost. The real program in its window under Xvfb, edited
# with xdotool (an Erase of bytes 150 to 450 of the recording).
#
#   e2e_hostile.sh path/to/malvix ZAR.VOI path/to/voiplay path/to/refuse_threads.so
#
# Scenarios:
#   a. Copies go to a FIFO nobody reads (MALVIX_SAVE_AS=pipe.voi): Ctrl+S
#      waits without holding the window (its title says so, a status line
#      too); Esc gives up ("Operation canceled", in a box); Ctrl+S again
#      with a reader there delivers the erased recording, status line and
#      title as for a file.
#   b. The same wait, then SIGTERM: the wait ends, the recovery copy holds
#      the edits, status 143.
#   c. The question on unsaved edits is up at the closing screen, then
#      SIGTERM: the box goes, the recovery copy holds the edits, status 143.
#   d. The X server ends after an edit: the recovery copy holds the edits,
#      status 1, one line saying why.
#   e. A file-size limit below the recording's size: Ctrl+S says "File too
#      large" in a box and in a status line, and the editor goes on.
#   e2. Ctrl+S twice to standard output (MALVIX_SAVE_AS=-): it carries the
#      recording alone, twice, the status lines on standard error.
#   f. Standard output a pipe whose reader has gone: Ctrl+S saves, and the
#      editor goes on to its closing screen and ends with status 0.
#   g. No thread can be started (refuse_threads preloaded): malvix and
#      voiplay end with one line and status 1, never an abort. voiplay
#      playing when threads become refused still ends on SIGTERM (143).
#   h. Threads refused once the recording is edited and played, the sound
#      card left to rest after a second (its closing and the clock's time
#      thread refused), then Play (the card's opening refused): the editor
#      goes on, undoes and redoes, and SIGTERM saves the recovery copy.
set -uo pipefail
e2e_name=e2e_hostile
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 4 ]; then
  echo "usage: $0 path/to/malvix ZAR.VOI path/to/voiplay path/to/refuse_threads.so" >&2
  exit 2
fi
malvix=$(realpath "$1")
demo=$(realpath "$2")
voiplay=$(realpath "$3")
refuse_threads=$(realpath "$4")
# The preloaded library comes before AddressSanitizer's runtime, which
# would otherwise refuse to start.
refusing=(LD_PRELOAD="$refuse_threads"
  ASAN_OPTIONS="${ASAN_OPTIONS:+${ASAN_OPTIONS}:}detect_leaks=0:verify_asan_link_order=0")

start_editing

# Starts run $1 in folder $work/$1 (further arguments: start_malvix's
# options, then environment) and brings it to the editor, erased.
erased_editor() {
  local name=$1 options=() title="*ZAR.VOI $DASH Malvix" title_like=""
  shift
  while [ "${1:-}" = --limit ] || [ "${1:-}" = --out ] || [ "${1:-}" = --title-like ]; do
    if [ "$1" = --title-like ]; then title_like=$2; else options+=("$1" "$2"); fi
    shift 2
  done
  fresh_folder "$name"
  start_malvix "${options[@]}" "$name" "$work/$name" "$@"
  to_editor "$name"
  erase_block "$name"
  if [ -n "$title_like" ]; then await_title_like "$title_like"; else await_title "$title"; fi
}

# The title box, then the closing screen.
to_closing_screen() {
  step="$1. closing screen"
  click_at 80 10
  await_screen "$1-closing.png" is_closing
}

# Sends signal $1 and waits for the end with status $2; the recovery copy
# of folder $3 holds the erased recording and standard error says so.
expect_recovered() {
  kill -"$1" "$app_pid"
  expect_status "$2"
  expect_same "$work/$3/ZAR-recovered.voi" "$erased"
  await_line_like "^malvix: .*: the unsaved edits were saved as ZAR-recovered.voi$" "$work/$3.err"
}

# --- a. a FIFO with no reader, Esc; then a reader -------------------------------

erased_editor a MALVIX_SAVE_AS=pipe.voi
mkfifo "$work/a/pipe.voi"
step="a. Ctrl+S to a FIFO nobody reads"
key ctrl+s
await_line "malvix: waiting for pipe.voi to take the recording; Esc in the window gives up" "$work/a.out"
await_title "Waiting for pipe.voi (Esc gives up) $DASH Malvix"
step="a. Esc"
key Escape
await_line "malvix: could not save the recording as pipe.voi: Operation canceled" "$work/a.out"
await_box "Malvix: not saved"
xdo key --window "$box" Return || fail "xdotool could not press Return"
await_box_gone "Malvix: not saved"
await_title "*ZAR.VOI $DASH Malvix"
step="a. Ctrl+S with a reader"
cat "$work/a/pipe.voi" >"$work/a-received.VOI" &
helper_pids+=($!)
key ctrl+s
await_line "malvix: saved the recording ($(stat -c %s "$original") bytes) as pipe.voi" "$work/a.out"
wait "${helper_pids[-1]}"
expect_same "$work/a-received.VOI" "$erased"
[ -p "$work/a/pipe.voi" ] || fail "pipe.voi is no longer a FIFO"
to_closing_screen a
key q
expect_status 0
say "$step: the window waited, Esc gave up, a reader got the erased recording"

# --- b. the same wait, then SIGTERM ---------------------------------------------

erased_editor b MALVIX_SAVE_AS=pipe.voi
mkfifo "$work/b/pipe.voi"
step="b. Ctrl+S to a FIFO nobody reads"
key ctrl+s
await_title "Waiting for pipe.voi (Esc gives up) $DASH Malvix"
step="b. SIGTERM while the save waits"
expect_recovered TERM 143 b
say "$step: the recovery copy holds the edits, status 143"

# --- c. the question up, then SIGTERM -------------------------------------------

erased_editor c
to_closing_screen c
step="c. the question"
key q
await_box "Malvix: unsaved edits"
step="c. SIGTERM with the question up"
expect_recovered TERM 143 c
await_box_gone "Malvix: unsaved edits"
say "$step: the box went, the recovery copy holds the edits, status 143"

# --- d. the X server ends -------------------------------------------------------

erased_editor d
step="d. the X server ends"
end_process "$xvfb_pid"
xvfb_pid=""
expect_status 1
expect_same "$work/d/ZAR-recovered.voi" "$erased"
await_line "malvix: the connection to the display is lost" "$work/d.err"
await_line "malvix: the display is gone: the unsaved edits were saved as ZAR-recovered.voi" "$work/d.err"
say "$step: the recovery copy holds the edits, status 1"
start_xvfb

# --- e. a file-size limit; copies to standard output ----------------------------

# The journal cannot be written under the limit either, and the title says
# that the edits are not kept.
erased_editor e --limit "-f 50" \
  --title-like "^\\*ZAR\\.VOI $DASH unsaved edits not kept: .*\\.mvj: File too large $DASH Malvix\$" \
  MALVIX_SAVE_AS=-
step="e. Ctrl+S past the file-size limit"
key ctrl+s
# Standard output is a file here: the limit stops it as any file.
await_line_like "^malvix: could not save the recording as -: File too large$" "$work/e.err"
await_box "Malvix: not saved"
xdo key --window "$box" Return || fail "xdotool could not press Return"
await_box_gone "Malvix: not saved"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
to_closing_screen e
key ctrl+d
expect_status 0
[ ! -s "$work/e.out" ] || [ "$(stat -c %s "$work/e.out")" -le 51200 ] || fail "standard output grew past the limit"
say "$step: File too large, told; the editor went on"

erased_editor e2 MALVIX_SAVE_AS=-
saved_line="malvix: saved the recording ($(stat -c %s "$original") bytes) as -"
step="e2. Ctrl+S twice to standard output"
key ctrl+s
await_line "$saved_line" "$work/e2.err"
await_title "ZAR.VOI $DASH saved as - $DASH Malvix"
key ctrl+s
deadline=$((SECONDS + TIMEOUT))
until [ "$(grep -cxF "$saved_line" "$work/e2.err")" -eq 2 ]; do
  ((SECONDS < deadline)) || fail "no second line '$saved_line'"
  sleep 0.1
done
to_closing_screen e2
key q
expect_status 0
cat "$erased" "$erased" >"$work/e2-expected.VOI"
expect_same "$work/e2.out" "$work/e2-expected.VOI"
say "$step: standard output holds the recording twice and nothing else"

# --- f. a closed pipe on standard output ----------------------------------------

mkfifo "$work/f.fifo"
sleep 30 <"$work/f.fifo" &
reader=$!
helper_pids+=("$reader")
erased_editor f --out "$work/f.fifo"
step="f. the reader of standard output goes"
end_process "$reader"
key ctrl+s
await_title "ZAR.VOI $DASH saved as $work/f/ZAR-edited.VOI $DASH Malvix"
expect_same "$work/f/ZAR-edited.VOI" "$erased"
to_closing_screen f
key q
expect_status 0
say "$step: saved, and the editor ended by its own closing screen"

# --- g. no thread at all ----------------------------------------------------------

step="g. malvix with no thread to start"
fresh_folder g
(cd "$work/g" && exec env "${refusing[@]}" MALVIX_REFUSE_THREADS_AFTER= SDL_AUDIODRIVER=dummy \
  XDG_STATE_HOME="$work/state" "$malvix" >"$work/g.out" 2>"$work/g.err") &
app_pid=$!
expect_status 1
await_line "malvix: cannot start a thread: Resource temporarily unavailable" "$work/g.err"
step="g. voiplay with no thread to start"
env "${refusing[@]}" MALVIX_REFUSE_THREADS_AFTER= SDL_AUDIODRIVER=dummy \
  "$voiplay" -q "$original" >"$work/g-voiplay.out" 2>"$work/g-voiplay.err" </dev/null
status=$?
[ "$status" -eq 1 ] || fail "voiplay's exit status $status, expected 1"
await_line "voiplay: cannot start a thread: Resource temporarily unavailable" "$work/g-voiplay.err"
say "$step: one line and status 1 from each"

step="g. voiplay's threads refused while it plays, then SIGTERM"
(exec env "${refusing[@]}" MALVIX_REFUSE_THREADS_AFTER="$work/g-refuse" SDL_AUDIODRIVER=dummy \
  "$voiplay" -q "$original" >"$work/g-playing.out" 2>"$work/g-playing.err" </dev/null) &
app_pid=$!
sleep 1
touch "$work/g-refuse"
sleep 0.5
kill -TERM "$app_pid"
# The card hands the time to the clock's thread, made at the start: the
# player puts the timer back and voiplay ends by the signal.
expect_status 143
say "$step: status 143"

# --- h. threads refused while editing ---------------------------------------------

erased_editor h "${refusing[@]}" MALVIX_REFUSE_THREADS_AFTER="$work/h-refuse" MALVIX_SOUND_REST=1
step="h. Play and Stop, the card open"
click_at 615 10
sleep 0.5
click_at 567 10
step="h. threads refused, the card left to rest"
touch "$work/h-refuse"
# A second after the last sound the card rests: its closer and the
# clock's time thread are refused; Play then wants the card again: its
# opener is refused.
sleep 2
click_at 615 10
sleep 1
click_at 567 10
step="h. undo and redo"
key ctrl+z
await_title "ZAR.VOI $DASH Undid Erase $DASH Malvix"
key ctrl+y
await_title "*ZAR.VOI $DASH Redid Erase $DASH Malvix"
expect_recovered TERM 143 h
say "$step: the editor went on; SIGTERM saved the recovery copy, status 143"

say "all scenarios passed"
