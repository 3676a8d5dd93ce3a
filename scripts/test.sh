#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and the
# address and undefined-behaviour sanitizers, and runs every test; the few
# that cannot run under the sanitizers in a build without them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-test"
# Each phase's start, with the time taken so far.
phase() { echo "test: $1 (at $SECONDS s)"; }
phase "installing and building"
bash "$root/scripts/install-deps.sh" --test
source "$root/scripts/compiler-cache.sh"
cmake -S "$root" -B "$build" "${cache_flags[@]}" -DCMAKE_BUILD_TYPE=Debug -DMALVIX_WERROR=ON \
  -DMALVIX_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The soak clicks at random for this long while a recording plays.
export MALVIX_SOAK_SECONDS=${MALVIX_SOAK_SECONDS:-90}
phase "the tests"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900

# Every benchmark once on its smallest input in the build above, so that
# none rots unseen: the phase fails when one finds no window, no title or
# prints no figure (speed itself is never judged here).
phase "the benchmarks' smoke run"
"$root/bench/smoke.sh" "$build"

phase "the memory-limit tests"
# Three tests bound the tools' memory by a limit on the address space,
# which the sanitizers' shadow memory cannot live under: they skip in the
# build above and run here, in a build without the sanitizers of just what
# they need. None of them may skip.
plain="$root/build-plain"
cmake -S "$root" -B "$plain" "${cache_flags[@]}" -DCMAKE_BUILD_TYPE=Debug -DMALVIX_WERROR=ON -DMALVIX_BENCH=OFF >/dev/null
cmake --build "$plain" -j"$(nproc)" --target tool_output_test wav2voi_input_test
ctest --test-dir "$plain" --output-on-failure --timeout 900 --no-tests=error \
  -R '^(Voi2wavStream\.(RendersInConstantMemory|RunningOutOfMemoryIsOneLineAndStatusOne)|Wav2voiInput\.ConversionFitsInLittleMemoryAndCompareSaysWhenItDoesNot)$' |
  tee "$plain/memory-tests.log"
if ! grep -qx '100% tests passed, 0 tests failed out of 3' "$plain/memory-tests.log" ||
  grep -q 'Skipped' "$plain/memory-tests.log"; then
  echo "test.sh: the three memory tests did not all run and pass in $plain" >&2
  exit 1
fi

# Each fuzzer for a minute.
phase "the fuzzers"
"$root/scripts/fuzz.sh" 60

# The timer, the player, playback while editing and the sound card's hand-over
# share the voice buffer and the player's variables between threads, the
# window reads the screen while the program draws, a signal's handler and
# the host's loop share the signal, the window asks for undo while the
# program runs, and the file chooser hands its answer over from a thread of
# its own: once more under the thread sanitizer.
phase "the thread sanitizer"
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" "${cache_flags[@]}" -DCMAKE_BUILD_TYPE=Debug -DMALVIX_WERROR=ON -DMALVIX_TSAN=ON \
  -DMALVIX_BENCH=OFF >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target vpmod_test playback_test streaming_test soak_test \
  sound_output_test window_test termination_signals_test edit_history_test chooser_ways_test
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  ctest --test-dir "$tsan" --output-on-failure -j2 --timeout 900 \
  -R '^(Player|Playback|Streaming|Soak|SoundCard|Window|TerminationSignals|EditHistoryThreads|PortalChooser|ZenityChooser)\.'

# Last, clang-tidy over every source with the project's checks.
phase "clang-tidy"
"$root/scripts/tidy.sh" "$build"
phase "done"
