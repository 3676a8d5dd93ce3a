#!/usr/bin/env bash
# Every benchmark once, on its smallest input, to show that none has rotted:
# each must end well and print each of its figures (a line of its own with
# a number where the figure goes). Prints what the benchmarks print; the
# status is 1, with a line for each figure missing, when one is. Speed is not
# judged: the build may be a Debug one with the sanitizers (the test
# script's).
#
#   bench/smoke.sh BUILD_DIR
#
# The window's benchmark starts an X server of its own (Xvfb); sound goes
# to SDL's dummy driver or, for voirec, to its disk driver. The whole takes
# some two minutes on a sanitizer build.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:?usage: smoke.sh BUILD_DIR}")
bench="$build/bench"
out=$(mktemp -d "${TMPDIR:-/tmp}/bench-smoke.XXXXXX")
trap 'rm -rf "$out"' EXIT
export SDL_AUDIODRIVER=dummy
# What SDL and the libraries it loads keep until the process ends is no
# benchmark's business (the tests look for leaks).
export ASAN_OPTIONS="${ASAN_OPTIONS:+${ASAN_OPTIONS}:}detect_leaks=0"
missing=0

# Runs NAME's command, shows its output, and notes its failure.
run() {  # NAME COMMAND...
  local name=$1
  shift
  echo "== $name"
  "$@" >"$out/$name" 2>"$out/$name.err"
  local status=$?
  cat "$out/$name"
  if [ "$status" -ne 0 ]; then
    sed 's/^/  (stderr) /' "$out/$name.err" | tail -n 20
    echo "bench smoke: $name ended with status $status" >&2
    missing=$((missing + 1))
  fi
}

# Each PATTERN (an extended regular expression) must match a line of
# NAME's output.
expect() {  # NAME PATTERN...
  local name=$1 pattern
  shift
  for pattern in "$@"; do
    if ! grep -Eq -- "$pattern" "$out/$name"; then
      echo "bench smoke: $name printed no line matching /$pattern/" >&2
      missing=$((missing + 1))
    fi
  done
}

number='[0-9]+(\.[0-9]+)?'
# A Google Benchmark line: the name, then its time and CPU time in a unit.
timed() {  # BENCHMARK...
  local b
  for b in "$@"; do echo "^$b +$number (ns|us|ms|s) +$number (ns|us|ms|s) +[0-9]+"; done
}
# Google Benchmark's binaries: one iteration of each benchmark asked for.
gbench() {  # NAME FILTER
  run "$1" "$bench/$1" --benchmark_filter="$2" --benchmark_min_time=0.000001 \
    --benchmark_color=false
}

gbench startup_bench '^(BootToTitle|KeyToEditor/65536)/'
mapfile -t lines < <(timed BootToTitle/manual_time KeyToEditor/65536/manual_time)
expect startup_bench "${lines[@]}"

gbench editor_bench '.'
mapfile -t lines < <(timed Pick SetMark Scroll Zoom)
expect editor_bench "${lines[@]}"

gbench blocks_bench '.'
for b in Erase HostMemset Delete Copy Move HostMemmove Reverse HostReverseByTable; do
  expect blocks_bench "$(timed "$b") bytes_per_second=$number"
done

gbench playback_bench '.'
for arg in 0 1 2; do
  expect playback_bench "$(timed "PlayTheDemo/$arg") core_percent=$number"
done

# A minute of recording streamed through each ring instead of an hour.
STREAM_SECONDS=60 gbench streaming_bench '.'
for ring in 8192 16384 32768; do
  expect streaming_bench "$(timed "StreamAnHour/$ring/iterations:1") fewest_unplayed_bytes=$number"
done

run live_encode_bench "$bench/live_encode_bench"
expect live_encode_bench "^live encoding, 60 s at 48 kHz" \
  "^  CPU $number s: $number % of a core; $number us a buffer on average, $number us at worst$" \
  "^  resampler's delay $number ms$"

run audio_floor "$bench/audio_floor" 1
expect audio_floor "^$number % of a core$"

run window_latency "$root/bench/window_latency.sh" --smoke "$build"
median="median $number"
expect window_latency "^exec to title: $median ms \($number-$number\) over 1 runs$" \
  "^CPU to title: $median ms" "^cold cache: exec to title: $median ms" \
  "^floor, a bare SDL window: exec to title: $median ms" \
  "^floor, a bare SDL window: CPU to title: $median ms" \
  "^exec to title over the floor's: $number x, medians of 1 alternating rounds$" \
  "^click to pixels: $median ms" "^title screen: $median % of a core" \
  "^editor: $median % of a core" "^playing: $median % of a core" \
  "^floor, a sound card kept open: $median % of a core"

# Three seconds of recording (the pipe's reader must see several writes).
RUNS=1 run voirec_bench "$root/bench/voirec_bench.sh" "$build" 3
expect voirec_bench "^recording 3 s at 48 kHz: CPU $number s, $number % of a core" \
  "^final encoding to a file: -?$number s more$" \
  "^writes [0-9]+, $number bytes a second as the driver ran; .* median $number ms, 99th $number ms, worst $number ms$"

RUNS=1 run convert_scaling "$root/bench/convert_scaling.sh" "$build" 1
expect convert_scaling "^length +wav2voi s" \
  "^1 min +$number +[0-9]+ +$number +($number|-) +$number +[0-9]+$"

run intelligibility "$root/bench/intelligibility" "$build" --smoke
row="$number ± $number"
for part in "tuned part: 1 utterances" "held-out part: 1 utterances"; do
  expect intelligibility "^$part, $number s of speech$"
done
for encoding in clip default sign ds1 "ds2 1\.0" lookahead "speech, no gate"; do
  expect intelligibility "^$encoding +$row +$row +$row +$row +[0-9]+/1 +[0-9]+/1 +[0-9]+$"
done
for method in speech sign ds1 ds2 lookahead; do
  expect intelligibility "^  $method +[0-9]+ x +$number MB$"
done

run stoi_reference "$root/bench/stoi_reference.py"
expect stoi_reference "^  \{\"identical\", 1\.0000, 1\.0000\},$" "^  \{\"sign\", $number, $number\},$"

if [ "$missing" -gt 0 ]; then
  echo "bench smoke: $missing figure(s) or run(s) missing" >&2
  exit 1
fi
echo "bench smoke: every benchmark ran and printed each of its figures"
