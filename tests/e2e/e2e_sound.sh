#!/usr/bin/env bash
# End to end: what the editor's Play and Stop buttons send to the sound card.
# The real program runs in its window under Xvfb with SDL's disk audio
# driver, which writes the sound card's samples (16-bit, mono, 48 kHz) to a
# file in real time; the file is analysed once the program has ended.
#
#   e2e_sound.sh path/to/malvix path/to/ZAR.VOI
#
# The recording played is the demo's first 20,000 bytes (9.655 s, speech to
# its last byte, so the sound is as long as the recording).
#
# Scenarios:
#   a. Play, then wait: one stretch of sound lasting the recording's
#      duration (within 0.3 s) with the energy of speech, and silence after.
#   b. Play, then Stop after 2 s: about 2 s of sound (within 0.5 s), then
#      silence for as long as the program still runs (2.5 s).
#   c. Play, and Play again 0.8 s later: the second press does not start the
#      recording over; the sound is still the recording's length.
#   d. Play, and the sound card stops working 1 s later (the disk driver
#      writes into a FIFO whose reader goes away): about 1 s of sound
#      reaches it, the program says so in one line on standard error and
#      goes on: its title box still brings up the closing screen.
#   e. Play, and the sound card stalls 1 s later (the disk driver writes
#      into a FIFO whose reader is stopped, so its writes wait): the
#      program says so in the same one line and goes on; its title box
#      brings up the closing screen, and a key ends it within 2 s, the card
#      still stalled.
#   f. The same stall, and SIGTERM ends the program within 2 s: status 143.
#   g. The card let rest after 1 s of quiet (MALVIX_SOUND_REST=1): in the
#      editor it is closed (no audio thread), and Play opens it again: the
#      recording's whole sound, as in a, in the card's new file.
#   h. A sound server that does not answer at the start (the disk driver
#      opens a FIFO nobody reads yet, which waits for a reader): the title
#      still comes, with one line on standard error; once the FIFO has a
#      reader the card opens, and Play plays the whole recording into it.
#   i. The same server never answers, and SIGTERM ends the program at its
#      title within 2 s: status 143.
# The card that fails, stalls or opens late (d-f, h) is kept open throughout
# (MALVIX_SOUND_REST=0): opened again, it would be a new writer on the FIFO.
# Each scenario but f and i ends the program by its title box and a key:
# status 0.
set -uo pipefail
e2e_name=e2e-sound
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 2 ]; then
  echo "usage: $0 path/to/malvix path/to/ZAR.VOI" >&2
  exit 2
fi
malvix=$(realpath "$1")
demo=$2

e2e_setup Xvfb xdotool xdpyinfo import convert od awk
[ -x "$malvix" ] || fail "no program at $1"
[ -s "$demo" ] || fail "no recording at $demo"

readonly VOICE_BYTES=20000
voice_length=$(voice_seconds "$VOICE_BYTES")

start_xvfb
say "X server on $DISPLAY"
mkdir -p "$work/voice"
head -c "$VOICE_BYTES" "$demo" >"$work/voice/ZAR.VOI"

# Starts the program recording its sound into $2 (default $work/$1.raw) and
# brings it to the editor; the card rests after $3 s of quiet (default: the
# program's own default).
open_editor() {
  start_malvix "$1" "$work/voice" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="${2:-$work/$1.raw}" \
    ${3:+MALVIX_SOUND_REST=$3}
  step="$1. title screen"
  await_screen "$1-title.png" is_title
  key Return
  step="$1. editor screen"
  await_screen "$1-editor.png" is_editor
}

# Ends the program by its title box and the closing screen, and analyses the
# sound it made: sets `sound` to the analysis.
close_editor() {
  local name=$1
  step="$name. title box"
  click_at 80 10
  step="$name. closing screen"
  await_screen "$name-closing.png" is_closing
  key Return
  step="$name. after the closing screen"
  expect_status 0
  step="$name. the sound"
  [ -s "$work/$name.raw" ] || fail "nothing was written to $work/$name.raw"
  sound=$(pcm_analyse "$work/$name.raw")
  say "$step: $sound"
  [ "$(field sound "$sound")" != none ] || fail "no sound at all"
}

# Checks the analysis: the sound lasts $1 ± $2 s, sounds like speech, and is
# followed by at least $3 s of silence.
expect_sound() {
  local length=$1 tolerance=$2 quiet=$3 duration rms after peak
  duration=$(field duration "$sound") rms=$(field rms "$sound")
  after=$(field after "$sound") peak=$(field peak_after "$sound")
  between "$duration" "$(awk -v a="$length" -v t="$tolerance" 'BEGIN { print a - t }')" \
    "$(awk -v a="$length" -v t="$tolerance" 'BEGIN { print a + t }')" ||
    fail "the sound lasts ${duration}s, expected ${length}s ± ${tolerance}s"
  # The speaker at full swing measures about 8000 RMS through the sound
  # path; the pauses between words bring a stretch of speech down a little.
  between "$rms" 3000 32767 || fail "the sound is too weak: RMS $rms"
  between "$after" "$quiet" 1e9 || fail "only ${after}s recorded after the sound, expected ${quiet}s"
  between "$peak" 0 300 || fail "after the sound, samples up to $peak: not silent"
}

# a. The whole recording.
open_editor a
step="a. Play"
click_at 615 10
sleep "$(awk -v l="$voice_length" 'BEGIN { print l + 2 }')"
close_editor a
expect_sound "$voice_length" 0.3 1
say "a: ${voice_length}s of recording, $(field duration "$sound")s of sound"

# b. Stopped after 2 s.
open_editor b
step="b. Play"
click_at 615 10
sleep 2
step="b. Stop"
click_at 567 10
sleep 2.5
close_editor b
expect_sound 2 0.5 2
say "b: stopped after 2s of $voice_length, $(field duration "$sound")s of sound"

# c. Play twice.
open_editor c
step="c. Play"
click_at 615 10
sleep 0.8
step="c. Play again"
click_at 615 10
sleep "$(awk -v l="$voice_length" 'BEGIN { print l + 1.2 }')"
close_editor c
expect_sound "$voice_length" 0.3 0.5
say "c: played twice 0.8s apart, $(field duration "$sound")s of sound"

# g. The card rests, and Play opens it again.
audio_threads() { grep -l '^SDLAudio' /proc/"$app_pid"/task/*/comm 2>/dev/null | wc -l; }
# Waits until the program has $1 audio threads; fails with $2 otherwise.
await_audio_threads() {
  local deadline=$((SECONDS + TIMEOUT))
  until [ "$(audio_threads)" -eq "$1" ]; do
    ((SECONDS < deadline)) || fail "$2"
    sleep 0.1
  done
}
open_editor g "" 1
step="g. the card resting"
await_audio_threads 0 "the card still had its audio thread after ${TIMEOUT}s of quiet"
step="g. Play"
click_at 615 10
sleep 1
[ "$(audio_threads)" -eq 1 ] || fail "no audio thread while playing: the card was not opened again"
sleep "$(awk -v l="$voice_length" 'BEGIN { print l + 0.5 }')"
close_editor g
expect_sound "$voice_length" 0.3 0.5
say "g: the card rested in the editor; Play opened it again: $(field duration "$sound")s of sound"

# d. The sound card fails while playing.
start_failing_card d
open_editor d "$work/d.fifo" 0
step="d. Play"
click_at 615 10
sleep 1
step="d. the card failing"
card_fails
deadline=$((SECONDS + TIMEOUT))
until grep -q 'sound output stopped working' "$work/d.err"; do
  ((SECONDS < deadline)) || fail "no word of the failed sound card within ${TIMEOUT}s"
  sleep 0.1
done
close_editor d
expect_line_once "malvix: the sound output stopped working; playing on silently" "$work/d.err"
duration=$(field duration "$sound")
# Up to the failure: from the click to the reader's end, less what the pipe
# still held.
between "$duration" 0.3 1.6 || fail "the card took ${duration}s of sound, expected about 1s"
say "d: the card failed 1s into playing; ${duration}s of sound reached it; the editor went on"

# e, f. The sound card stalls while playing.
# Starts scenario $1 with a card that stalls 1 s into playing, and waits
# for the program's word of it.
stall_card() {
  local name=$1
  start_failing_card "$name"
  open_editor "$name" "$work/$name.fifo" 0
  step="$name. Play"
  click_at 615 10
  sleep 1
  step="$name. the card stalling"
  card_stalls
  await_line "malvix: the sound output stopped working; playing on silently" "$work/$name.err"
}
stall_card e
step="e. title box"
click_at 80 10
step="e. closing screen"
await_screen "e-closing.png" is_closing
key Return
step="e. after the closing screen"
await_exit_within 2
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
expect_line_once "malvix: the sound output stopped working; playing on silently" "$work/e.err"
say "e: the card stalled; the editor went on and ended ${elapsed}s after the closing key"
end_process "$card_reader_pid"

stall_card f
step="f. SIGTERM"
kill -TERM "$app_pid" 2>/dev/null || fail "the program had ended before the signal"
await_exit_within 2
[ "$status" -eq 143 ] || fail "exit status $status, expected 143"
say "f: the card stalled; SIGTERM ended the program after ${elapsed}s"
end_process "$card_reader_pid"

# h. The card opens late.
readonly SLOW_LINE="malvix: the sound output is slow to open; playing silently until it does"
mkfifo "$work/h.fifo" || fail "cannot make a FIFO"
open_editor h "$work/h.fifo" 0
await_line "$SLOW_LINE" "$work/h.err"
[ "$(audio_threads)" -eq 0 ] || fail "an audio thread before the card could open"
step="h. the card opening"
cat "$work/h.fifo" >"$work/h.raw" &
helper_pids+=("$!")
await_audio_threads 1 "no audio thread ${TIMEOUT}s after the card's file had a reader"
step="h. Play"
click_at 615 10
# The disk driver writing into a FIFO runs a little slower than the real
# clock (0.94-0.96 of it here), and the card's time is the program's: the
# wait is for the card's own time, the recording and 1.5 s.
want=$(awk -v l="$voice_length" 'BEGIN { printf "%d", (l + 1.5) * 48000 * 2 }')
deadline=$((SECONDS + TIMEOUT + ${voice_length%.*} + 2))
until [ "$(stat -c %s "$work/h.raw")" -ge "$want" ]; do
  ((SECONDS < deadline)) || fail "the card took only $(stat -c %s "$work/h.raw") bytes of sound"
  sleep 0.1
done
close_editor h
expect_sound "$voice_length" 0.3 0.5
expect_line_once "$SLOW_LINE" "$work/h.err"
say "h: the card opened late; Play then played $(field duration "$sound")s of sound"

# i. The card never opens.
mkfifo "$work/i.fifo" || fail "cannot make a FIFO"
start_malvix i "$work/voice" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/i.fifo"
step="i. title screen"
await_screen "i-title.png" is_title
await_line "$SLOW_LINE" "$work/i.err"
step="i. SIGTERM"
kill -TERM "$app_pid" 2>/dev/null || fail "the program had ended before the signal"
await_exit_within 2
[ "$status" -eq 143 ] || fail "exit status $status, expected 143"
say "i: the card never opened; the title came, and SIGTERM ended the program after ${elapsed}s"

say "all scenarios passed"
