#!/usr/bin/env bash
# A longer soak than the tests run: random clicks all over the editor while a
# recording plays, under the address and undefined-behaviour sanitizers and
# then under the thread sanitizer. SECONDS (default 600) for each.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-600}
bash "$root/scripts/install-deps.sh" --test
for kind in SANITIZE TSAN; do
  build="$root/build-soak-${kind,,}"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug "-DMALVIX_$kind=ON" -DMALVIX_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target soak_test
  MALVIX_SOAK_SECONDS=$seconds "$build/tests/soak_test"
done
