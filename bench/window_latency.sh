#!/usr/bin/env bash
# Measures the window from outside, in an X server of its own (Xvfb at
# 1280 x 1024, the window at its default 1280 x 960):
#   - exec to the title's text on screen (warm, and with a cold shader cache);
#   - press to pixels changed, for clicks in the editor's wave area;
#   - the share of a core the program uses idle at the title screen, idle in
#     the editor (both once the sound card rests), and while playing.
# Beside each, the floor: for the start and the click the same probe on a
# bare X client (the floor for the click is the probe's own reading of the
# pixels, with nothing to change); for playing, a program that only keeps
# a sound card open as Malvix does (bench/audio_floor, with the buffers of
# MALVIX_SOUND_BUFFER when it is set, as Malvix's); idle has none.
#
#   bench/window_latency.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds malvix and bench/window_probe (default build-rel, a
# Release build: cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-rel}
runs=${2:-15}
malvix=$(realpath "$build/malvix")
probe=$(realpath "$build/bench/window_probe")
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
floor=$(realpath "$build/bench/audio_floor")
[ -x "$malvix" ] && [ -x "$probe" ] && [ -x "$floor" ] ||
  { echo "build malvix, window_probe and audio_floor in $build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/malvix-latency.XXXXXX")
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$root/demo/ZAR.VOI" "$work/"

for n in $(seq 120 199); do
  [ -e "/tmp/.X${n}-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 && break
  kill "$xvfb_pid"; xvfb_pid=""
done
[ -n "$xvfb_pid" ] || { echo "no X server" >&2; exit 1; }
export SDL_AUDIODRIVER=dummy
unset MALVIX_SCALE MALVIX_FULLSCREEN

echo "== exec to title on screen"
"$probe" start "$runs" "$malvix" "$work" | tail -1
XDG_CACHE_HOME="$work/cold" MESA_SHADER_CACHE_DISABLE=true "$probe" start "$runs" "$malvix" "$work" |
  tail -1 | sed 's/^/cold cache: /'

# The share of a core process $1 uses over $2 seconds.
cpu_share() {
  local pid=$1 seconds=$2 hz before after
  hz=$(getconf CLK_TCK)
  before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  sleep "$seconds"
  after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  awk -v a="$before" -v b="$after" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%.2f %% of a core", (b - a) / hz / s * 100 }'
}

# Whether process $1 has SDL's audio thread: its sound card is open.
card_open() {
  grep -qs '^SDLAudio' /proc/"$1"/task/*/comm
}

# The median and range of the numbers on standard input.
median_range() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "median %.2f %% of a core (%.2f-%.2f) over %d runs", m, v[1], v[NR], NR }'
}

# Each run: a fresh Malvix, idle at its title once the sound card rests
# (after 5 s of silence, MALVIX_SOUND_REST), idle in the editor, playing.
idle_runs=3
: >"$work/title" >"$work/editor" >"$work/playing" >"$work/floor"
for run in $(seq "$idle_runs"); do
  (cd "$work" && exec "$malvix") &
  app_pid=$!
  win=$(timeout 10 xdotool search --sync --onlyvisible --pid "$app_pid" --name ' - Malvix$' | head -n 1)
  for _ in $(seq 100); do card_open "$app_pid" || break; sleep 0.1; done
  card_open "$app_pid" && echo "(run $run: the sound card did not rest)"
  sleep 1
  cpu_share "$app_pid" 10 | awk '{ print $1 }' >>"$work/title"
  xdotool key --window "$win" Return
  sleep 1.5
  cpu_share "$app_pid" 10 | awk '{ print $1 }' >>"$work/editor"
  if [ "$run" -eq 1 ]; then
    echo "== click to pixels changed"
    "$probe" click "$runs" | tail -1
  fi
  xdotool mousemove --window "$win" 1230 20 click 1
  sleep 0.5
  cpu_share "$app_pid" 8 | awk '{ print $1 }' >>"$work/playing"
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
  "$floor" 8 ${MALVIX_SOUND_BUFFER:+"$MALVIX_SOUND_BUFFER"} | awk '{ print $1 }' >>"$work/floor"
done
echo "== idle"
echo "title screen: $(median_range <"$work/title")"
echo "editor: $(median_range <"$work/editor")"
echo "== playing"
echo "playing: $(median_range <"$work/playing")"
echo "floor, a sound card kept open: $(median_range <"$work/floor")"
