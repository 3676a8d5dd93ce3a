#!/usr/bin/env bash
# Installs what is missing, builds Malvix and starts it on the bundled demo
# recording (demo/ZAR.VOI).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target malvix -j"$(nproc)"
cd "$root/demo"
exec "$root/build/malvix"
