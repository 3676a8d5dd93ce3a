#!/usr/bin/env bash
# Measures the window from outside, in an X server of its own (Xvfb at
# 1280 x 1024, the window at its default 1280 x 960):
#   - exec to the title's text on screen (warm, and with a cold shader cache),
#     with the CPU time Malvix used until then;
#   - press to pixels changed, for clicks in the editor's wave area;
#   - the share of a core the program uses idle at the title screen, idle in
#     the editor (both once the sound card rests), and while playing.
# Beside each, the floor: for the start, a bare SDL window's exec to its
# first frame (bench/window_floor), by the same probe, started in turns
# with Malvix, and Malvix's median over the floor's; for the click the
# probe's own reading of the pixels, with nothing to change; for playing, a
# program that only keeps a sound card open as Malvix does
# (bench/audio_floor, with the buffers of MALVIX_SOUND_BUFFER when it is
# set, as Malvix's); idle has none.
#
#   bench/window_latency.sh [--smoke] [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds malvix, bench/window_probe, bench/window_floor and
# bench/audio_floor (default build-rel, a Release build: cmake -S . -B
# build-rel -DCMAKE_BUILD_TYPE=Release). --smoke measures once and briefly
# (one start, one click, one idle run of a second each), to show that every
# figure is still there. The status is 1 when a figure could not be taken.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
smoke=false
if [ "${1:-}" = --smoke ]; then
  smoke=true
  shift
fi
build=${1:-$root/build-rel}
runs=${2:-15}
idle_runs=3 idle_seconds=10 playing_seconds=8
if $smoke; then
  runs=1 idle_runs=1 idle_seconds=1 playing_seconds=1
  # The card rests after a second of silence, not the default five.
  export MALVIX_SOUND_REST=1
fi
for tool in Xvfb xdotool xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
malvix=$(realpath "$build/malvix")
probe=$(realpath "$build/bench/window_probe")
floor=$(realpath "$build/bench/audio_floor")
bare=$(realpath "$build/bench/window_floor")
[ -x "$malvix" ] && [ -x "$probe" ] && [ -x "$floor" ] && [ -x "$bare" ] ||
  { echo "build malvix, window_probe, window_floor and audio_floor in $build first" >&2; exit 1; }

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

# The first free display from :120 up: ours once the server answers and its
# lock file names our server's process (not another's that took it first).
ours() {  # N
  [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$1-lock")" = "$xvfb_pid" ] && xdpyinfo >/dev/null 2>&1
}
for n in $(seq 120 199); do
  [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] && continue
  # -noreset: a probe connecting just as the last client leaves is not
  # dropped by a server resetting.
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do ours "$n" && break; sleep 0.1; done
  ours "$n" && break
  kill "$xvfb_pid"; xvfb_pid=""
done
[ -n "$xvfb_pid" ] || { echo "no X server" >&2; exit 1; }
export SDL_AUDIODRIVER=dummy
unset MALVIX_SCALE MALVIX_FULLSCREEN

# Each figure as it is printed; a figure that could not be taken is said
# on standard error and makes the status 1.
status=0
figure() {  # LABEL TEXT: TEXT must hold a median over at least one run
  if [[ "$2" =~ median\ [0-9.]+.*over\ [1-9][0-9]*\ runs ]]; then
    echo "$1$2"
  else
    echo "window_latency: a figure is missing after '$1' (got '$2')" >&2
    status=1
  fi
}

# The probe's last two lines: the CPU time and the wall time to the title.
start_figures() {  # LABEL PROGRAM
  local out
  out=$("$probe" start "$runs" "$2" "$work")
  figure "$1" "$(tail -1 <<<"$out")"
  figure "$1" "$(tail -2 <<<"$out" | head -1)"
}

# The median, lowest and highest of the numbers read, as the probe says
# them: "WHAT: median M ms (LOW-HIGH) over N runs".
summary() {  # WHAT
  sort -n | awk -v what="$1" '{ v[NR] = $1 }
    END { if (NR) printf "%s: median %.1f ms (%.1f-%.1f) over %d runs\n", what, v[int((NR + 1) / 2)], v[1], v[NR], NR }'
}

# Malvix and the bare window started in turns, a few runs each, so that
# both meet the same moments of a machine whose speed wanders; then each
# one's figures over all its runs, and Malvix's median over the floor's.
alternating_starts() {
  local round=0 per=5 done=0 n
  : >"$work/starts-malvix" >"$work/starts-floor"
  while [ "$done" -lt "$runs" ]; do
    n=$((runs - done < per ? runs - done : per))
    "$probe" start "$n" "$malvix" "$work" | grep '^start ' >>"$work/starts-malvix"
    "$probe" start "$n" "$bare" "$work" | grep '^start ' >>"$work/starts-floor"
    done=$((done + n))
    round=$((round + 1))
  done
  # "start N: WALL ms, CPU ms of CPU"
  local label program
  for program in malvix floor; do
    label=""
    [ "$program" = floor ] && label="floor, a bare SDL window: "
    figure "$label" "$(awk '{ print $3 }' "$work/starts-$program" | summary "exec to title")"
    figure "$label" "$(awk '{ print $5 }' "$work/starts-$program" | summary "CPU to title")"
  done
  local ratio
  ratio=$(awk 'FNR == 1 { file++ } { print file, $3 }' "$work/starts-malvix" "$work/starts-floor" |
    sort -k1,1n -k2,2n | awk '{ v[$1, ++n[$1]] = $2 }
      END { if (n[1] && n[2]) printf "%.2f", v[1, int((n[1] + 1) / 2)] / v[2, int((n[2] + 1) / 2)] }')
  if [ -n "$ratio" ]; then
    echo "exec to title over the floor's: ${ratio} x, medians of $round alternating rounds"
  else
    echo "window_latency: no ratio to the floor" >&2
    status=1
  fi
}

echo "== exec to title on screen"
alternating_starts
XDG_CACHE_HOME="$work/cold" MESA_SHADER_CACHE_DISABLE=true start_figures "cold cache: " "$malvix"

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
: >"$work/title" >"$work/editor" >"$work/playing" >"$work/floor"
for run in $(seq "$idle_runs"); do
  (cd "$work" && exec "$malvix") &
  app_pid=$!
  win=$(timeout 10 xdotool search --sync --onlyvisible --pid "$app_pid" --name ' - Malvix$' | head -n 1)
  if [ -z "$win" ]; then
    echo "window_latency: no Malvix window within 10 s" >&2
    exit 1
  fi
  for _ in $(seq 100); do card_open "$app_pid" || break; sleep 0.1; done
  card_open "$app_pid" && echo "(run $run: the sound card did not rest)"
  sleep 1
  cpu_share "$app_pid" "$idle_seconds" | awk '{ print $1 }' >>"$work/title"
  xdotool key --window "$win" Return
  sleep 1.5
  cpu_share "$app_pid" "$idle_seconds" | awk '{ print $1 }' >>"$work/editor"
  if [ "$run" -eq 1 ]; then
    echo "== click to pixels changed"
    figure "" "$("$probe" click "$runs" | tail -1)"
  fi
  xdotool mousemove --window "$win" 1230 20 click 1
  sleep 0.5
  cpu_share "$app_pid" "$playing_seconds" | awk '{ print $1 }' >>"$work/playing"
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
  "$floor" "$playing_seconds" ${MALVIX_SOUND_BUFFER:+"$MALVIX_SOUND_BUFFER"} | awk '{ print $1 }' >>"$work/floor"
done
echo "== idle"
figure "title screen: " "$(median_range <"$work/title")"
figure "editor: " "$(median_range <"$work/editor")"
echo "== playing"
figure "playing: " "$(median_range <"$work/playing")"
figure "floor, a sound card kept open: " "$(median_range <"$work/floor")"
exit "$status"
