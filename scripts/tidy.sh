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
failed=0

# Clean checks are remembered outside the tree (scripts/tidy_cache.py), so
# that a source whose text, headers and checks are unchanged since a clean
# check, in this clone or another on the machine, is not checked again.
cache=${MALVIX_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/malvix/tidy}
keys=$(mktemp "${TMPDIR:-/tmp}/malvix-tidy-keys.XXXXXX") || exit 2
trap 'rm -f "$log" "$keys"' EXIT

# Runs clang-tidy on the files of compile database $1 that match $2 and are
# not known clean, and prints each finding once.
tidy() {
  local files
  mapfile -t files < <(python3 "$root/scripts/tidy_cache.py" misses "$1" "$root" "$2" "$cache" "$keys")
  if [ "${#files[@]}" -eq 0 ]; then
    echo "tidy: every source under $1 was checked clean before"
    return 0
  fi
  echo "tidy: ${#files[@]} sources under $1 to check"
  local pattern
  pattern=$(printf '%s\n' "${files[@]}" | python3 -c 'import re, sys; print("^(" + "|".join(re.escape(l.strip()) for l in sys.stdin) + ")$")')
  local before=$failed
  tidy_run "$1" "$pattern"
  [ "$failed" -eq "$before" ] && python3 "$root/scripts/tidy_cache.py" stamp "$cache" "$keys"
  return 0
}

tidy_run() {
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
