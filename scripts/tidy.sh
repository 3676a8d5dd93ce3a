#!/usr/bin/env bash
# clang-tidy over the project's sources with the checks of .clang-tidy (and
# the folders' own); any finding fails. Reads the compile commands of a
# build folder (default build-test/, and build-fuzz/ for the fuzzers when it
# is there).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-test}
jobs=$(nproc)
log=$(mktemp "${TMPDIR:-/tmp}/malvix-tidy.XXXXXX") || exit 2
trap 'rm -f "$log"' EXIT
failed=0

# Runs clang-tidy on the files of compile database $1 that match $2, and
# prints each finding once.
tidy() {
  if ! run-clang-tidy-14 -p "$1" -j "$jobs" -quiet "$2" >"$log" 2>&1; then
    echo "tidy: clang-tidy could not check every file under $1:" >&2
    grep -E 'error' "$log" | head -20 >&2
    failed=1
  fi
  local findings
  findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E ':[0-9]+:[0-9]+: (warning|error): ' | sort -u)
  if [ -n "$findings" ]; then
    echo "$findings"
    failed=1
  fi
}

tidy "$build" "$root/(platform|malvix|work|digitize|guest|lib|host|tools|tests|bench|testing)/"
if [ -f "$root/build-fuzz/compile_commands.json" ]; then
  tidy "$root/build-fuzz" "$root/fuzz/"
fi
if [ "$failed" -ne 0 ]; then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: no findings"
