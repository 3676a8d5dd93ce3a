#!/usr/bin/env bash
# End to end: voiplay through SDL's disk audio driver, which writes the sound
# card's samples (16-bit, mono, 48 kHz) to a file in real time. No display
# is needed.
#
#   e2e_voiplay.sh path/to/voiplay path/to/ZAR.VOI
#
# Scenarios:
#   a. A recording longer than the editor's 640 KiB (the demo nine times,
#      5.4 minutes), stopped by SIGINT after 5 s: status 130, sound from
#      the start until the signal, and nothing more after it.
#   b. A whole recording of 17.4 s (the demo's first 36,000 bytes, speech to
#      the last byte), longer than the player's 32 KiB ring: status 0, and
#      sound as long as the recording (within 0.3 s).
#   c. A file that does not exist: status 1 and one line on standard error.
#   d. A directory: status 1 and one line on standard error.
#   e. The sound card stops working 1 s into a 3.9 s recording (the disk
#      driver writes into a FIFO whose reader goes away): voiplay says so in
#      one line, plays on silently and ends with status 0 when the recording
#      would have ended.
#   f. The sound card stalls while the long recording plays (the disk
#      driver writes into a FIFO whose reader is stopped, so its writes
#      wait): voiplay says so in the same one line, and SIGTERM, then in a
#      second run SIGINT, ends it within 2 s with status 128 + the signal's
#      number, the card still stalled.
#   g. voiplay stopped (SIGSTOP) and continued (SIGCONT) 20 times while the
#      17.4 s recording plays, for 0.3 to 0.8 s each time after 0.1 to
#      0.5 s of playing (pauses drawn from a fixed seed): a stopped process
#      is no stalled card, so it never says the sound output stopped
#      working; it ends with status 0 and its sound ends with the recording.
set -uo pipefail
e2e_name=e2e-voiplay
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 2 ]; then
  echo "usage: $0 path/to/voiplay path/to/ZAR.VOI" >&2
  exit 2
fi
voiplay=$(realpath "$1")
demo=$2

e2e_setup od awk
[ -x "$voiplay" ] || fail "no program at $1"
[ -s "$demo" ] || fail "no recording at $demo"

# Starts voiplay on file $2 under name $1, its sound going to $3 (default
# $work/$1.raw), without a display; its output goes to $work/$1.out and .err.
start_voiplay() {
  local name=$1 file=$2 card=${3:-$work/$1.raw}
  env -u DISPLAY -u WAYLAND_DISPLAY "${SANITIZER_ENV[@]}" SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$card" "$voiplay" "$file" >"$work/$name.out" 2>"$work/$name.err" &
  app_pid=$!
}

# Waits until $work/$1.raw holds the sound card's first samples (written in
# blocks of a few dozen milliseconds): times in the scenarios count from
# there, not from the start, which takes longer on a busy machine or under
# the sanitizers.
await_sound() {
  local deadline=$((SECONDS + TIMEOUT))
  until [ -s "$work/$1.raw" ]; do
    kill -0 "$app_pid" 2>/dev/null || break
    ((SECONDS < deadline)) || fail "no sound within ${TIMEOUT}s"
    sleep 0.02
  done
}

# Analyses $work/$1.raw into `sound`.
analyse() {
  [ -s "$work/$1.raw" ] || fail "nothing was written to $work/$1.raw"
  sound=$(pcm_analyse "$work/$1.raw")
  say "$step: $sound"
  [ "$(field sound "$sound")" != none ] || fail "no sound at all"
  between "$(field rms "$sound")" 3000 32767 || fail "the sound is too weak"
}

# a. A long recording, interrupted.
step="a. making the recording"
for _ in 1 2 3 4 5 6 7 8 9; do cat "$demo"; done >"$work/long.voi"
long_bytes=$(stat -c %s "$work/long.voi")
((long_bytes > 640 * 1024)) || fail "the long recording has only $long_bytes bytes"
step="a. $long_bytes bytes ($(voice_seconds "$long_bytes")s), SIGINT after 5s"
start_voiplay a "$work/long.voi"
# The 5 s count from the sound card's first samples (see await_sound).
await_sound a
sleep 5
# How far the card had played when the signal came, by the card's own
# clock (its samples), not the wall clock: on a busy machine the disk driver
# falls behind the wall clock, and the voice time with it.
card_at_signal=$(awk -v b="$(stat -c %s "$work/a.raw")" 'BEGIN { printf "%.3f", b / (48000 * 2) }')
kill -INT "$app_pid" 2>/dev/null || fail "voiplay had ended before the signal"
await_exit
[ "$status" -eq 130 ] || fail "exit status $status, expected 130"
analyse a
# The sound starts with the recording (speech from its first byte; what
# comes before it is the time voiplay took to start playing after it opened
# the card) and lasts until the signal, give or take the blocks the card
# had taken; nothing is written after it.
between "$(field start "$sound")" 0 1.5 || fail "the sound started late"
between "$(field duration "$sound")" 3 6 || fail "the sound lasts $(field duration "$sound")s"
between "$(field end "$sound")" "$(awk -v c="$card_at_signal" 'BEGIN { print c - 0.2 }')" \
  "$(awk -v c="$card_at_signal" 'BEGIN { print c + 0.3 }')" ||
  fail "the sound ends at $(field end "$sound")s, the signal came at ${card_at_signal}s of sound"
between "$(field after "$sound")" 0 0.3 ||
  fail "the sound card ran on for $(field after "$sound")s after the sound"
say "a: status 130, $(field duration "$sound")s of sound, ending at $(field end "$sound")s; signal at ${card_at_signal}s"

# Waits for run $1 of the short recording to end, with status 0 and its
# sound as long as the recording (within 0.3 s), silence after it.
played_to_the_end() {
  await_exit "$(awk -v l="$short_length" -v t="$TIMEOUT" 'BEGIN { printf "%d", l + t }')"
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  analyse "$1"
  between "$(field duration "$sound")" "$(awk -v l="$short_length" 'BEGIN { print l - 0.3 }')" \
    "$(awk -v l="$short_length" 'BEGIN { print l + 0.3 }')" ||
    fail "the sound lasts $(field duration "$sound")s, expected ${short_length}s ± 0.3s"
  between "$(field peak_after "$sound")" 0 300 || fail "not silent after the sound"
}

# b. A whole recording.
readonly SHORT_BYTES=36000
short_length=$(voice_seconds "$SHORT_BYTES")
step="b. $SHORT_BYTES bytes (${short_length}s), to the end"
head -c "$SHORT_BYTES" "$demo" >"$work/short.voi"
start_voiplay b "$work/short.voi"
played_to_the_end b
say "b: status 0, ${short_length}s of recording, $(field duration "$sound")s of sound"

# c, d. Files that cannot be played: status 1, one line on standard error.
cannot_play() {
  local name=$1 file=$2 lines
  start_voiplay "$name" "$file"
  await_exit
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  lines=$(wc -l <"$work/$name.err")
  [ "$lines" -eq 1 ] || fail "$lines lines on standard error, expected one"
  [ ! -s "$work/$name.out" ] || fail "it wrote to standard output"
  say "$step: status 1, standard error: $(cat "$work/$name.err")"
}
step="c. no such file"
cannot_play c "$work/no-such.voi"
step="d. a directory"
mkdir -p "$work/folder.voi"
cannot_play d "$work/folder.voi"

# e. The sound card fails while playing.
readonly FAIL_BYTES=8000
fail_length=$(voice_seconds "$FAIL_BYTES")
step="e. $FAIL_BYTES bytes (${fail_length}s), the card failing after 1s"
head -c "$FAIL_BYTES" "$demo" >"$work/fail.voi"
start_failing_card e
start_voiplay e "$work/fail.voi" "$work/e.fifo"
await_sound e
started=$EPOCHREALTIME
sleep 1
card_fails
await_exit "$(awk -v l="$fail_length" -v t="$TIMEOUT" 'BEGIN { printf "%d", l + t }')"
elapsed=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
expect_line_once "voiplay: the sound output stopped working; playing on silently" "$work/e.err"
analyse e
between "$(field duration "$sound")" 0.3 1.6 ||
  fail "the card took $(field duration "$sound")s of sound, expected about 1s"
# Playing on silently takes the recording's time from its first sound, not
# less (time running away) and not much more (time standing still until
# something else moves it).
between "$elapsed" "$(awk -v l="$fail_length" 'BEGIN { print l - 0.5 }')" \
  "$(awk -v l="$fail_length" 'BEGIN { print l + 1.5 }')" ||
  fail "voiplay ended after ${elapsed}s, expected about ${fail_length}s"
say "e: status 0 after ${elapsed}s for ${fail_length}s of recording, $(field duration "$sound")s heard before the card failed"

# f. The sound card stalls.
for signal in TERM INT; do
  name=f-$signal
  step="f. the card stalling, then SIG$signal"
  start_failing_card "$name"
  start_voiplay "$name" "$work/long.voi" "$work/$name.fifo"
  await_sound "$name"
  card_stalls
  await_line "voiplay: the sound output stopped working; playing on silently" "$work/$name.err"
  kill "-$signal" "$app_pid" 2>/dev/null || fail "voiplay had ended before the signal"
  await_exit_within 2
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
  expect_line_once "voiplay: the sound output stopped working; playing on silently" "$work/$name.err"
  say "f: the card stalled; SIG$signal ended voiplay after ${elapsed}s with status $status"
  end_process "$card_reader_pid"
done

# g. Stopped and continued, again and again.
step="g. stopped and continued 20 times"
start_voiplay g "$work/short.voi"
await_sound g
RANDOM=34
for ((i = 1; i <= 20; ++i)); do
  playing=$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 0.1 + (r % 41) / 100 }')
  stopped=$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 0.3 + (r % 51) / 100 }')
  sleep "$playing"
  kill -STOP "$app_pid" 2>/dev/null || fail "voiplay had ended before stop $i"
  sleep "$stopped"
  kill -CONT "$app_pid"
done
played_to_the_end g
! grep -q "stopped working" "$work/g.err" ||
  fail "voiplay took the stops for a card that stopped working: $(cat "$work/g.err")"
say "g: status 0, never a card that stopped working, $(field duration "$sound")s of sound"

say "all scenarios passed"
