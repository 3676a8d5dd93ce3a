#!/usr/bin/env bash
# What recording costs and how late the bits come, measured from outside:
# voirec records SECONDS (default 20) of speech-like sound at 48 kHz from
# SDL's disk driver, paced in real time as a device is, and
#   - the CPU share of the recording itself: to a pipe (no final encoding),
#     user + system time over the wall time, best of RUNS (default 3);
#   - the final encoding's own cost: the same to a file, less the above;
#   - how late the bits come: a reader on the pipe notes when each write
#     arrives, and how far each falls behind the steady pace of the others
#     (below); add the device's buffer (21.3 ms) and the encoder's own
#     delay, which live_encode_bench prints, for the whole latency.
#
#   bench/voirec_bench.sh BUILD_DIR [SECONDS]
#
# Run it on a Release build.
set -euo pipefail
build=${1:?usage: voirec_bench.sh BUILD_DIR [SECONDS]}
seconds=${2:-20}
runs=${RUNS:-3}
voirec="$build/tools/voirec/voirec"
[ -x "$voirec" ] || { echo "voirec_bench: no $voirec (build it first)" >&2; exit 2; }
for tool in sox /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "voirec_bench: $tool is missing" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/voirec-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Words and pauses: band-passed noise in bursts.
sox -n -r 48000 -c 1 -e floating-point -b 32 -t raw "$work/in.raw" \
  synth $((seconds + 2)) pinknoise sinc 300-3000 tremolo 1.5 100 vol 0.5
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILEIN="$work/in.raw"

share() {  # prints user+sys and wall seconds of the command
  /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" >/dev/null
  awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' "$work/time"
}
best_stream=999 best_file=999
for _ in $(seq "$runs"); do
  read -r cpu wall < <(share "$voirec" -q -r 48k -d "$seconds.0" -)
  best_stream=$(awk -v a="$best_stream" -v c="$cpu" 'BEGIN { print (c < a ? c : a) }')
  read -r cpu wall < <(share "$voirec" -q -r 48k -d "$seconds.0" "$work/out.voi")
  best_file=$(awk -v a="$best_file" -v c="$cpu" 'BEGIN { print (c < a ? c : a) }')
done
awk -v c="$best_stream" -v s="$seconds" -v f="$best_file" 'BEGIN {
  printf "recording %d s at 48 kHz: CPU %.3f s, %.2f %% of a core (to a pipe)\n", s, c, 100 * c / s
  printf "final encoding to a file: %.3f s more\n", f - c }'

# Lateness of each write on the pipe. The disk driver sleeps a buffer's
# length after each read and so runs a little slower than the clock: the
# arrivals are taken against a straight line fitted to them (bytes against
# time), which follows the driver's own pace, and each write's lateness is
# how far it falls behind that line, beyond the best write.
"$voirec" -q -r 48k -d "$seconds.0" - | python3 -c '
import sys, time
start = time.monotonic(); got = 0; points = []
while True:
    chunk = sys.stdin.buffer.read1(65536)
    if not chunk: break
    got += len(chunk)
    points.append((got, time.monotonic() - start))
n = len(points)
mx = sum(p[0] for p in points) / n; my = sum(p[1] for p in points) / n
slope = sum((p[0] - mx) * (p[1] - my) for p in points) / sum((p[0] - mx) ** 2 for p in points)
late = [p[1] - (my + slope * (p[0] - mx)) for p in points]
best = min(late)
spread = sorted(x - best for x in late)
print("writes %d, %.0f bytes a second as the driver ran; lateness beyond the best write:"
      " median %.1f ms, 99th %.1f ms, worst %.1f ms"
      % (n, 1 / slope, 1000 * spread[n // 2], 1000 * spread[int(n * 0.99)], 1000 * spread[-1]))
'
