#!/usr/bin/env bash
# End to end: the editor's work is never lost by accident. The real program
# in its window under Xvfb, edited with xdotool (an Erase of bytes 150 to
# 450 of the demo recording); the question asked on closing is SDL's own X11
# message box, answered with xdotool too.
#
#   e2e_save.sh path/to/malvix path/to/close_window path/to/voi2wav ZAR.VOI
#
# Scenarios:
#   a. A recording that was not changed: closing the window asks nothing and
#      ends with status 0; SIGTERM ends with 143; the title box's closing
#      screen has no lines of ours. Nothing is written, nothing said on
#      standard output.
#   b. Ctrl+S after the Erase: ZAR-edited.VOI holds the erased recording,
#      one line on standard output says so, the title loses its "*" and names
#      the copy's whole path. Ctrl+Z undoes the Erase (the "*" is back, and
#      "Undid Erase"); closing the window then asks: Escape (Cancel) keeps the
#      program running, Return (Save) saves the recording as it now is (the
#      original bytes) and ends with status 0.
#   c. The Erase, then closing: Discard ends with status 0, writing nothing.
#   d. The Erase, then SIGTERM or SIGHUP: ZAR-recovered.voi holds the erased
#      recording, standard error says so, status 128 + the signal.
#   e. The Erase, then the title box: the closing screen gets our two lines
#      (the edits are not saved, Ctrl+S saves them); Ctrl+S there saves them
#      and the second line goes; a key ends with status 0.
#   f. MALVIX_SAVE_AS=copy.wav: Ctrl+S after the Erase writes copy.wav over
#      the file of that name there, byte for byte voi2wav's rendering of the
#      erased recording, and the save line says it replaced that file.
#   g. A recording named on the command line, in another folder and with a
#      space in its name ("takes/my take.voi"), started from a folder
#      without ZAR.VOI: the editor shows it; Ctrl+S after the Erase writes
#      "takes/my take-edited.voi" beside it and leaves it as it was.
set -uo pipefail
e2e_name=e2e_save
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 4 ]; then
  echo "usage: $0 path/to/malvix path/to/close_window path/to/voi2wav ZAR.VOI" >&2
  exit 2
fi
malvix=$(realpath "$1")
close_window=$(realpath "$2")
voi2wav=$(realpath "$3")
demo=$(realpath "$4")

e2e_setup Xvfb xdotool xdpyinfo xwininfo import convert cmp
start_xvfb
say "X server on $DISPLAY"

original="$work/original.VOI"
erased="$work/erased.VOI"
cp "$demo" "$original"
# Bytes 150 to 450, both included, become 0xFF.
{
  head -c 150 "$original"
  head -c 301 /dev/zero | tr '\0' '\377'
  tail -c +452 "$original"
} >"$erased"

# Starts scenario $1 in a fresh folder (further arguments: environment) and
# brings it to the editor.
open_editor() {
  local name=$1
  shift
  fresh_folder "$name"
  start_malvix "$name" "$work/$name" "$@"
  step="$name. title screen"
  await_screen "$name-title.png" is_title
  key Return
  step="$name. editor screen"
  await_screen "$name-editor.png" is_editor
}

# The question SDL shows when the window is closed: waits for it; sets `box`.
await_question() {
  local deadline=$((SECONDS + TIMEOUT))
  box=""
  until [ -n "$box" ]; do
    box=$(xwininfo -root -tree | awk '/"Malvix: unsaved edits"/ { print $1; exit }')
    [ -n "$box" ] && break
    ((SECONDS < deadline)) || fail "no question within ${TIMEOUT}s"
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended instead of asking"
    sleep 0.1
  done
  box=$((box))
  say "$step: the question is asked"
}

# Closes the window as a window manager's close button does.
close_the_window() {
  "$close_window" "$win" || fail "close_window could not reach the window"
}

# Our lines on the closing screen: light grey pixels on text rows 7 and 8
# (screen lines 84..97 and 98..111). Prints them; succeeds when they are as
# $2 says: none, both, or first (the second row empty again).
closing_lines() {
  local first second
  first=$(count_colour "$1" '#AAAAAA' "$(window_area 0 84 639 97)")
  second=$(count_colour "$1" '#AAAAAA' "$(window_area 0 98 639 111)")
  echo "grey pixels on rows 7 and 8: $first, $second"
  is_closing "$1" >/dev/null || return 1
  case $2 in
    none) [ "$first" -eq 0 ] && [ "$second" -eq 0 ] ;;
    both) [ "$first" -ge 100 ] && [ "$second" -ge 100 ] ;;
    first) [ "$first" -ge 100 ] && [ "$second" -eq 0 ] ;;
  esac
}

# --- a. nothing changed ---------------------------------------------------------

open_editor a
step="a. closing the window"
close_the_window
expect_status 0
[ -z "$(others_in "$work/a")" ] || fail "files were written: $(others_in "$work/a")"
[ ! -s "$work/a.out" ] || fail "standard output: $(head -c 200 "$work/a.out")"
say "$step: no question, status 0, nothing written"

open_editor a2
step="a2. SIGTERM"
kill -TERM "$app_pid"
expect_status 143
[ -z "$(others_in "$work/a2")" ] || fail "files were written: $(others_in "$work/a2")"
say "$step: status 143, nothing written"

open_editor a3
step="a3. title box"
click_at 80 10
step="a3. closing screen"
await_screen a3-closing.png is_closing
# The lines come within a turn of the window's loop (50 ms at most) when
# they come at all; half a second later there are still none.
sleep 0.5
await_screen a3-closing-later.png closing_lines none
key Return
expect_status 0
[ -z "$(others_in "$work/a3")" ] || fail "files were written: $(others_in "$work/a3")"

# --- b. Ctrl+S, Ctrl+Z, then closing: Cancel, then Save -------------------------

open_editor b
erase_block b
step="b. Ctrl+S"
key ctrl+s
# The title names the copy by its whole path for a few seconds.
await_title "ZAR.VOI $DASH saved as $work/b/ZAR-edited.VOI $DASH Malvix"
await_line "malvix: saved the recording ($(stat -c %s "$original") bytes) as ZAR-edited.VOI" "$work/b.out"
expect_same "$work/b/ZAR-edited.VOI" "$erased"
say "$step: ZAR-edited.VOI holds the erased recording; the title and standard output say so"
step="b. Ctrl+Z"
key ctrl+z
await_screen b-undone.png wave_in_block whole
await_title "*ZAR.VOI $DASH Undid Erase $DASH Malvix"
step="b. closing, Cancel"
close_the_window
await_question
xdo key --window "$box" Escape || fail "xdotool could not press Escape"
# Cancelled: the question goes and the program goes on.
deadline=$((SECONDS + TIMEOUT))
while xwininfo -root -tree | grep -q '"Malvix: unsaved edits"'; do
  ((SECONDS < deadline)) || fail "the question stayed"
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
step="b. closing, Save"
close_the_window
await_question
xdo key --window "$box" Return || fail "xdotool could not press Return"
expect_status 0
expect_same "$work/b/ZAR-edited.VOI" "$original"
[ "$(grep -c 'saved the recording' "$work/b.out")" -eq 2 ] || fail "standard output: $(cat "$work/b.out")"
say "$step: status 0, ZAR-edited.VOI holds the recording as undone"

# --- c. closing: Discard ----------------------------------------------------------

open_editor c
erase_block c
step="c. closing, Discard"
close_the_window
await_question
# The buttons are Save, Discard and Cancel, of one width, centred: Discard
# is in the middle, on the box's last third.
read -r box_w box_h < <(xwininfo -id "$box" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
xdo mousemove --window "$box" $((box_w / 2)) $((box_h * 4 / 5)) click 1 ||
  fail "xdotool could not click Discard"
expect_status 0
[ -z "$(others_in "$work/c")" ] || fail "files were written: $(others_in "$work/c")"
say "$step: status 0, nothing written"

# --- d. a signal saves a recovery copy ------------------------------------------

for signal in TERM HUP; do
  name=d-$signal
  open_editor "$name"
  erase_block "$name"
  step="$name. SIG$signal"
  kill "-$signal" "$app_pid"
  expect_status $((128 + $(kill -l "$signal")))
  expect_same "$work/$name/ZAR-recovered.voi" "$erased"
  grep -qxF "malvix: SIG$signal: the unsaved edits were saved as ZAR-recovered.voi" "$work/$name.err" ||
    fail "standard error does not say so: $(head -c 300 "$work/$name.err")"
  [ "$(others_in "$work/$name")" = "ZAR-recovered.voi " ] || fail "files: $(others_in "$work/$name")"
  say "$step: status $status, ZAR-recovered.voi holds the erased recording"
done

# --- e. the closing screen's lines ------------------------------------------------

open_editor e
erase_block e
step="e. title box"
click_at 80 10
step="e. closing screen, not saved"
await_screen e-closing.png closing_lines both
step="e. Ctrl+S at the closing screen"
key ctrl+s
await_screen e-saved.png closing_lines first
expect_same "$work/e/ZAR-edited.VOI" "$erased"
key Return
expect_status 0
say "$step: saved from the closing screen, status 0"

# --- f. a WAV copy ------------------------------------------------------------------

open_editor f MALVIX_SAVE_AS=copy.wav
# A file of that name from before: the name given is the user's choice.
echo "an earlier file" >"$work/f/copy.wav"
erase_block f
step="f. Ctrl+S to copy.wav"
key ctrl+s
await_line_like "malvix: saved the recording \([0-9]+ bytes\) as copy\.wav, replacing the file that was there" "$work/f.out"
[ "$(saved_size "$work/f.out" 'copy\.wav')" = "$(stat -c %s "$work/f/copy.wav")" ] ||
  fail "the save line's size is not copy.wav's: $(tail -n 1 "$work/f.out")"
await_title "ZAR.VOI $DASH saved as $work/f/copy.wav $DASH Malvix"
"$voi2wav" "$erased" "$work/reference.wav" || fail "voi2wav failed"
expect_same "$work/f/copy.wav" "$work/reference.wav"
close_the_window
expect_status 0
say "$step: copy.wav is voi2wav's rendering of the erased recording"

# --- g. a recording named on the command line --------------------------------------

mkdir -p "$work/g/takes"
cp "$original" "$work/g/takes/my take.voi"
printf '#!/bin/sh\nexec "%s" "%s"\n' "$malvix" "$work/g/takes/my take.voi" >"$work/g-malvix"
chmod +x "$work/g-malvix"
with_file=$malvix
malvix="$work/g-malvix"
start_malvix g "$work/g"
malvix=$with_file
step="g. title screen"
await_screen g-title.png is_title
key Return
step="g. editor screen"
await_screen g-editor.png is_editor
erase_block g
step="g. Ctrl+S beside the file named"
key ctrl+s
await_title "my take.voi $DASH saved as $work/g/takes/my take-edited.voi $DASH Malvix"
await_line "malvix: saved the recording ($(stat -c %s "$original") bytes) as $work/g/takes/my take-edited.voi" "$work/g.out"
expect_same "$work/g/takes/my take-edited.voi" "$erased"
expect_same "$work/g/takes/my take.voi" "$original"
close_the_window
expect_status 0
say "$step: saved beside it, the file named left as it was"

say "all scenarios passed"
