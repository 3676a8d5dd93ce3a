#!/usr/bin/env bash
# Makes demo/ZAR.VOI, the voice recording bundled with Malvix, from synthetic
# speech: espeak-ng speaks the text below into a temporary WAV file and the
# tree's own wav2voi converts it. Only this script needs espeak-ng; it
# installs it when run as root and it is missing.
#
# Usage: demo/make_demo.sh [BUILD_DIR]   (default: build/ in the repository)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
out="$root/demo/ZAR.VOI"

if ! command -v espeak-ng >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "make_demo: espeak-ng is missing (apt-get install espeak-ng, as root)" >&2
    exit 1
  fi
  echo "make_demo: installing espeak-ng"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends espeak-ng >/dev/null
fi

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target wav2voi >/dev/null
wav2voi="$(find "$build" -type f -name wav2voi -perm -u+x | head -n 1)"
if [ -z "$wav2voi" ]; then
  echo "make_demo: wav2voi was not built in $build" >&2
  exit 1
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# American English, a little slower than espeak-ng's usual 175 words a
# minute, with short gaps between words, so that it survives one bit per
# sample on a small speaker.
espeak-ng -v en-us -s 140 -g 3 -w "$tmp/zar.wav" <<'TEXT'
Hello, and welcome to Malvix.
What you are hearing is a recording made of nothing but single bits,
played through the little speaker inside your computer.
With Malvix you can load a recording, look at its sound wave,
select some of it with the mouse, then cut it, copy it, paste it,
and play it back.
Everything is done with the mouse: point, click, and drag.
Now it is your turn. Have fun, and keep talking!
TEXT

"$wav2voi" "$tmp/zar.wav" "$out"
bytes="$(stat -c %s "$out")"
awk -v b="$bytes" 'BEGIN { printf "make_demo: wrote demo/ZAR.VOI, %d bytes, %.1f seconds\n", b, b * 8 * 72 / 1193182 }'
