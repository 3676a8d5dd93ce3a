#!/usr/bin/env bash
# Installs what is missing, builds Malvix and its tools, installs them into
# the build (build/installed) and starts that malvix on the demo installed
# with it, or with the arguments given.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DMALVIX_TESTS=OFF -DMALVIX_BENCH=OFF >/dev/null
cmake --build "$root/build" --target malvix wav2voi voi2wav voiplay voiinfo voi2src voirec malvix_changelog \
  -j"$(nproc)"
# Without arguments the installed demo, whose copies go to the data folder
# and never into the repository; otherwise the editor's command line as
# given (./scripts/run.sh my.voi), from where it was typed.
exec "$root/scripts/run-installed.sh" "$root/build" "$@"
