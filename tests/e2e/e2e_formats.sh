#!/usr/bin/env bash
# End to end: every copy is the kind of file its name says, and a WAV or
# FLAC copy opens again as exactly the bits saved. The real program in its
# window under Xvfb, edited with xdotool (an Erase of bytes 150 to 450 of
# the demo recording), saved with Ctrl+S; the files checked by other
# readers (`file`, SoX) and by wav2voi.
#
#   e2e_formats.sh path/to/malvix path/to/wav2voi ZAR.VOI
#
# Scenarios:
#   a. -o with an audio extension Malvix does not write (take.mp3): status
#      2 before any window, one line naming it and the extensions taken.
#   b. For each name of a table (copy.wav, COPY.FLAC, copy.ogg, copy.aiff,
#      copy.voi, copy): Ctrl+S after the Erase writes that kind of file
#      (`file`, soxi's type, SoX reads it whole); the save line gives the
#      file's own size; a voice file holds the erased bytes, and wav2voi
#      takes the erased bytes back out of a WAV or FLAC copy.
#   c. Save-open-save: the WAV and FLAC copies of b opened as FILE and saved
#      again under another name of the same kind: byte for byte the same
#      file.
set -uo pipefail
e2e_name=e2e_formats
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 3 ]; then
  echo "usage: $0 path/to/malvix path/to/wav2voi ZAR.VOI" >&2
  exit 2
fi
malvix=$(realpath "$1")
wav2voi=$(realpath "$2")
demo=$(realpath "$3")

e2e_setup Xvfb xdotool xdpyinfo xwininfo import convert cmp file sox soxi

original="$work/original.VOI"
erased="$work/erased.VOI"
cp "$demo" "$original"
erased_of "$original" "$erased"

# Starts malvix as scenario $1 in folder $2 with the arguments after them,
# and brings it to the editor.
open_editor() {
  local name=$1 dir=$2
  shift 2
  local args="" arg
  for arg in "$@"; do args+=" \"$arg\""; done
  printf '#!/bin/sh\nexec "%s"%s\n' "$malvix" "$args" >"$work/$name-malvix"
  chmod +x "$work/$name-malvix"
  local with_args=$malvix
  malvix="$work/$name-malvix"
  start_malvix "$name" "$dir"
  malvix=$with_args
  step="$name. title screen"
  await_screen "$name-title.png" is_title
  key Return
  step="$name. editor screen"
  await_screen "$name-editor.png" is_editor
}

# Ctrl+S, then: standard output says where, with the size of the file
# written ($2 in folder $1).
save_and_check_line() {
  key ctrl+s
  local quoted=${2//./\\.}
  await_line_like "malvix: saved the recording \([0-9]+ bytes\) as $quoted" "$work/$step_name.out"
  [ "$(saved_size "$work/$step_name.out" "$quoted")" = "$(stat -c %s "$1/$2")" ] ||
    fail "the save line's size is not $2's: $(tail -n 1 "$work/$step_name.out")"
}

# --- a. a name Malvix cannot write ----------------------------------------------

step="a. -o take.mp3"
(cd "$work" && exec "$malvix" -o take.mp3 "$original") >"$work/a.out" 2>"$work/a.err"
status=$?
[ "$status" -eq 2 ] || fail "exit status $status, expected 2"
head -n 1 "$work/a.err" | grep -qxF "malvix: -o take.mp3: Malvix cannot write .mp3 files; it saves .voi (or a name without an audio extension), .wav, .flac, .ogg, .aiff or .aif" ||
  fail "standard error: $(cat "$work/a.err")"
[ ! -e "$work/take.mp3" ] && [ ! -s "$work/a.out" ] || fail "something was written"
say "$step: status 2, one line naming .mp3 and the extensions taken"

start_xvfb
say "X server on $DISPLAY"

# --- b. each name, its kind -----------------------------------------------------

# name | what `file -b` begins with | soxi -t (empty: no audio)
table=(
  "copy.wav|RIFF (little-endian) data, WAVE audio, Microsoft PCM, 16 bit, mono 44100 Hz|wav"
  "COPY.FLAC|FLAC audio bitstream data, 16 bit, mono, 44.1 kHz|flac"
  "copy.ogg|Ogg data, Vorbis audio, mono, 44100 Hz|vorbis"
  "copy.aiff|IFF data, AIFF audio|aiff"
  "copy.voi||"
  "copy||"
)
n=0
for row in "${table[@]}"; do
  IFS='|' read -r name says type <<<"$row"
  n=$((n + 1))
  step_name=b$n
  mkdir -p "$work/$step_name"
  cp "$original" "$work/$step_name/ZAR.VOI"
  open_editor "$step_name" "$work/$step_name" -o "$name"
  erase_block "$step_name"
  step="$step_name. Ctrl+S to $name"
  save_and_check_line "$work/$step_name" "$name"
  saved="$work/$step_name/$name"
  kind=$(file -b "$saved")
  if [ -z "$type" ]; then
    expect_same "$saved" "$erased"
    [[ $kind != *audio* ]] || fail "file says '$kind' of a voice file"
  else
    [[ $kind == "$says"* ]] || fail "file says '$kind', expected '$says...'"
    [ "$(soxi -t "$saved")" = "$type" ] || fail "soxi says $(soxi -t "$saved" 2>&1)"
    sox "$saved" -n 2>"$work/$step_name.sox" || fail "SoX cannot read it: $(cat "$work/$step_name.sox")"
  fi
  if [ "$type" = wav ] || [ "$type" = flac ]; then
    "$wav2voi" "$saved" "$work/$step_name-back.voi" 2>"$work/$step_name-wav2voi.err" ||
      fail "wav2voi: $(cat "$work/$step_name-wav2voi.err")"
    expect_same "$work/$step_name-back.voi" "$erased"
  fi
  kill -TERM "$app_pid"
  expect_status 143
  say "$step: $(file -b "$saved" | cut -c 1-60), $(stat -c %s "$saved") bytes, as the save line says"
done

# --- c. save-open-save ------------------------------------------------------------

for pair in "b1/copy.wav|again.wav" "b2/COPY.FLAC|again.flac"; do
  IFS='|' read -r first second <<<"$pair"
  step_name=c-${second#again.}
  mkdir -p "$work/$step_name"
  open_editor "$step_name" "$work/$step_name" "$work/$first" -o again."${second#again.}"
  step="$step_name. Ctrl+S of $(basename "$first") opened"
  save_and_check_line "$work/$step_name" "$second"
  expect_same "$work/$step_name/$second" "$work/$first"
  kill -TERM "$app_pid"
  expect_status 143
  say "$step: $second is byte for byte $(basename "$first")"
done

say "all scenarios passed"
