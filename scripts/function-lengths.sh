#!/usr/bin/env bash
# Lists the functions of the project's own code outside the program (guest/,
# platform/, lib/, host/, tools/, bench/, fuzz/, testing/) longer than
# LINES (default 60), longest first, with pmccabe: lines, branches
# (McCabe's count), file and function; status 1 when there is one, so
# the tests hold every function to the limit. The program's files (malvix/, work/,
# digitize/) keep the original's shape and are not measured.
#
# pmccabe knows neither C++17's nested namespace definitions nor C++14's
# digit separators: each file is given to it with `namespace a::b {` as
# `namespace a__b {` and 100'000 as 100000, which moves no line.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
most=${1:-60}
command -v pmccabe >/dev/null || { echo "function-lengths: pmccabe is missing (scripts/install-deps.sh --test)" >&2; exit 1; }
copy=$(mktemp -d "${TMPDIR:-/tmp}/malvix-lengths.XXXXXX")
trap 'rm -rf "$copy" "$copy.list"' EXIT
cd "$root"
find guest platform lib host tools bench fuzz testing -type f \( -name '*.cpp' -o -name '*.hpp' \) | sort |
  while read -r f; do
    mkdir -p "$copy/$(dirname "$f")"
    perl -pe '1 while s/([0-9A-Fa-f])\x27([0-9A-Fa-f])/$1$2/;
      s/^(\s*namespace\s+)(\w+(?:::\w+)+)/my ($k, $n) = ($1, $2); $k . ($n =~ s{::}{__}gr)/e' \
      "$f" >"$copy/$f"
  done
cd "$copy"
find . -type f | sed 's,^\./,,' | sort | xargs pmccabe 2>/dev/null |
  awk -F'\t' -v most="$most" '$5 > most {
    split($6, where, ": "); sub(/\([0-9]+\)$/, "", where[1]); gsub(/__/, "::", where[2])
    printf "%5d %4d  %s  %s\n", $5, $2, where[1], where[2] }' | sort -k1,1nr >"$copy.list"
cat "$copy.list"
found=$(wc -l <"$copy.list")
[ "$found" -eq 0 ]
