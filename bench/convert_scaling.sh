#!/usr/bin/env bash
# How the converters scale with the input's length: makes 1, 10 and 60
# minutes of 44.1 kHz stereo speech-like audio (bursts of band-passed noise
# with pauses between them, louder and quieter in turn) with SoX, and prints
# for each the wall time and peak resident memory of wav2voi (its default
# method) and of voi2wav on wav2voi's output, beside the time SoX takes to
# resample the same file to the player's rate (sox IN -r 16572 -c 1 OUT).
# Each figure is the best of RUNS runs (default 3).
#
#   bench/convert_scaling.sh BUILD_DIR [MINUTES...]
#
# Run it on a Release build. The files go to a folder in $TMPDIR (/tmp),
# removed at the end: some 1.4 GB at a time for the hour.
set -euo pipefail
build=${1:?usage: convert_scaling.sh BUILD_DIR [MINUTES...]}
shift
lengths=("$@")
[ ${#lengths[@]} -gt 0 ] || lengths=(1 10 60)
runs=${RUNS:-3}
wav2voi="$build/tools/wav2voi/wav2voi"
voi2wav="$build/tools/voi2wav/voi2wav"
for tool in "$wav2voi" "$voi2wav"; do
  [ -x "$tool" ] || { echo "convert_scaling: no $tool (build it first)" >&2; exit 2; }
done
for tool in sox /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "convert_scaling: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/convert-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Ten seconds of syllables, repeated to the length asked for.
sox -n -r 44100 -c 2 -b 16 "$work/pattern.wav" \
  synth 10 pinknoise synth square amod 1.7 band 900 600 tremolo 0.3 60 gain -n -3

# Runs a command RUNS times; prints the best wall time (s) and the largest
# peak resident set (MB).
measure() {
  local best="" peak=0 line secs kb
  for ((i = 0; i < runs; i++)); do
    line=$(/usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1)
    secs=${line% *}
    kb=${line#* }
    if [ -z "$best" ] || awk "BEGIN { exit !($secs < $best) }"; then best=$secs; fi
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  echo "$best $((peak / 1024))"
}

printf '%-8s %11s %11s %9s %14s %11s %11s\n' length "wav2voi s" "wav2voi MB" "sox s" "wav2voi/sox" \
  "voi2wav s" "voi2wav MB"
for minutes in "${lengths[@]}"; do
  in="$work/in.wav"
  sox "$work/pattern.wav" "$in" repeat $((minutes * 6 - 1))
  read -r w_secs w_mb < <(measure "$wav2voi" "$in" "$work/out.voi")
  read -r s_secs _ < <(measure sox "$in" -r 16572 -c 1 "$work/sox.wav")
  rm -f "$work/sox.wav"
  read -r v_secs v_mb < <(measure "$voi2wav" "$work/out.voi" "$work/back.wav")
  rm -f "$work/back.wav" "$in"
  # (SoX faster than the clock can tell gives no ratio.)
  ratio=$(awk "BEGIN { if ($s_secs > 0) printf \"%.2f\", $w_secs / $s_secs; else print \"-\" }")
  printf '%-8s %11s %11s %9s %14s %11s %11s\n' "$minutes min" "$w_secs" "$w_mb" "$s_secs" "$ratio" \
    "$v_secs" "$v_mb"
done
