#!/usr/bin/env bash
# Installs what is missing, builds Malvix and its tools, and starts it on the
# bundled demo recording (demo/ZAR.VOI), or with the arguments given.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DMALVIX_TESTS=OFF -DMALVIX_BENCH=OFF >/dev/null
cmake --build "$root/build" --target malvix wav2voi voi2wav voiplay voiinfo voi2src voirec -j"$(nproc)"
# Without arguments the demo, from its own folder; otherwise the editor's
# command line as given (./scripts/run.sh my.voi), from where it was typed.
if [ "$#" -eq 0 ]; then
  cd "$root/demo"
  exec "$root/build/malvix"
fi
exec "$root/build/malvix" "$@"
