#!/usr/bin/env bash
# clang-tidy over the project's sources with the checks of .clang-tidy (and
# the folders' own); any finding fails. Reads the compile commands of a
# build folder (default build-test/, and build-fuzz/ for the fuzzers when it
# is there).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-test}
jobs=$(nproc)
tidy() {
  # Only the findings and the files they are in; clang-tidy's counts of
  # warnings it suppressed in system headers say nothing.
  run-clang-tidy-14 -p "$1" -j "$jobs" -quiet -warnings-as-errors='*' "$2" 2>&1 |
    grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^clang-tidy-14 ' || true
  return "${PIPESTATUS[0]}"
}
tidy "$build" "$root/(platform|malvix|work|digitize|host|tools|tests|bench|testing)/"
if [ -f "$root/build-fuzz/compile_commands.json" ]; then
  tidy "$root/build-fuzz" "$root/fuzz/"
fi
echo "tidy: no findings"
