#!/usr/bin/env bash
# End to end: Malvix shows and writes the same bytes in every locale. For
# each locale of the table (none at all, C, POSIX, C.UTF-8, and one the
# machine does not have):
#   - the window's title, as a window manager reads it, is the UTF-8
#     "ZAR.VOI – Malvix" (_NET_WM_NAME) with "ZAR.VOI - Malvix" in the older
#     Latin-1 WM_NAME; after an Erase "*ZAR.VOI – Malvix";
#   - what the programs write (malvix's help and a refused option, voiinfo's
#     facts, voi2wav's WAV) is byte for byte what they write in the first.
#
#   e2e_locales.sh path/to/malvix path/to/voiinfo path/to/voi2wav path/to/ZAR.VOI
set -uo pipefail
e2e_name=e2e-locales
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 4 ]; then
  echo "usage: $0 path/to/malvix path/to/voiinfo path/to/voi2wav path/to/ZAR.VOI" >&2
  exit 2
fi
malvix=$(realpath "$1")
voiinfo=$(realpath "$2")
voi2wav=$(realpath "$3")
original=$(realpath "$4")

e2e_setup Xvfb xdotool xprop import convert
start_xvfb
say "X server on $DISPLAY"

# name, then the locale's variables (empty ones count as unset).
readonly LOCALES=(
  "none|LANG=|LC_ALL=|LC_CTYPE=|LC_MESSAGES=|LC_NUMERIC="
  "C|LANG=C|LC_ALL="
  "POSIX|LC_ALL=POSIX"
  "C.UTF-8|LC_ALL=C.UTF-8"
  "missing|LANG=xx_YY.UTF-8|LC_ALL="
)

# What the programs write in locale $1 (variables $2...), into $work/$1.*.
write_outputs() {
  local name=$1
  shift
  (
    cd "$work" || exit 1
    env "${SANITIZER_ENV[@]}" "$@" "$malvix" --help >"$name.help" 2>&1
    env "${SANITIZER_ENV[@]}" "$@" "$malvix" --scale 0 >"$name.refused" 2>&1
    echo "status $?" >>"$name.refused"
    env "${SANITIZER_ENV[@]}" "$@" "$voiinfo" "$original" >"$name.info" 2>&1
    env "${SANITIZER_ENV[@]}" "$@" "$voi2wav" -q "$original" "$name.wav" >"$name.wav.out" 2>&1
  )
}

first=""
for entry in "${LOCALES[@]}"; do
  IFS='|' read -r -a vars <<<"$entry"
  name=${vars[0]}
  vars=("${vars[@]:1}")
  step="$name: the title"
  dir="$work/$name.dir"
  mkdir -p "$dir"
  cp "$original" "$dir/ZAR.VOI"
  start_malvix "$name" "$dir" "${vars[@]}"
  await_title "ZAR.VOI $DASH Malvix"
  [ "$(window_text "$win" WM_NAME)" = "ZAR.VOI - Malvix" ] ||
    fail "WM_NAME is '$(window_text "$win" WM_NAME)', expected 'ZAR.VOI - Malvix'"
  to_editor "$name"
  erase_block "$name"
  await_title "*ZAR.VOI $DASH Malvix"
  end_process "$app_pid"
  app_pid=""
  step="$name: what the programs write"
  write_outputs "$name" "${vars[@]}"
  grep -qx 'status 2' "$work/$name.refused" || fail "--scale 0 did not end with status 2"
  if [ -z "$first" ]; then
    first=$name
  else
    for kind in help refused info wav wav.out; do
      cmp -s "$work/$first.$kind" "$work/$name.$kind" ||
        fail "$kind differs from the '$first' locale's: $(cmp "$work/$first.$kind" "$work/$name.$kind" 2>&1 | head -n 1)"
    done
  fi
  say "$name: the same title and output"
done
say "passed"
