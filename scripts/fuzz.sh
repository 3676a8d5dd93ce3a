#!/usr/bin/env bash
# Builds the fuzzers with clang's libFuzzer and the address and
# undefined-behaviour sanitizers, and runs each for SECONDS (default 60) on a
# working copy of its corpus. Prints the executions of each; exits non-zero
# when a fuzzer found a crash, a leak, a time-out or a broken check (the
# input is kept in build-fuzz/artifacts/NAME/).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"
fuzzers=(fuzz_editor fuzz_loading fuzz_driver fuzz_wav2voi)

bash "$root/scripts/install-deps.sh" --test
source "$root/scripts/compiler-cache.sh"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" "${cache_flags[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMALVIX_FUZZ=ON -DMALVIX_TESTS=OFF -DMALVIX_BENCH=OFF >/dev/null
# The build runs generators built with the sanitizers too.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j"$(nproc)" --target "${fuzzers[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
summary=()
for name in "${fuzzers[@]}"; do
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  rm -rf "$corpus" "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  cp -r "$root/fuzz/corpus/$name/." "$corpus/"
  dict=()
  if [ -f "$root/fuzz/$name.dict" ]; then dict=("-dict=$root/fuzz/$name.dict"); fi
  log="$build/$name.log"
  echo "fuzz: $name for ${seconds}s"
  status=0
  "$build/fuzz/$name" "$corpus" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -max_len=4096 -timeout=30 -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  summary+=("$(printf '%-14s %10s executions  %6s/s' "$name" "${runs:-?}" "${rate:-?}")")
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    echo "fuzz: $name failed (status $status); the end of $log:" >&2
    tail -n 40 "$log" >&2
    ls -l "$artifacts" >&2
  fi
done
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: crashes in ${failed[*]}" >&2
  exit 1
fi
