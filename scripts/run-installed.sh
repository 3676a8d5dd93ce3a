#!/usr/bin/env bash
# Installs the build BUILD as `cmake --install` lays it out (the editor, the
# tools, the demo and its guide) under BUILD/installed, and starts that
# malvix. Without ARGS it starts in the installed prefix's top folder, which
# holds no ZAR.VOI: it opens the installed demo, and its copies go to the
# data folder as every installed demo's do, never beside the demo nor into
# the repository's demo/. With ARGS, with them, from where it was typed.
#
#   run-installed.sh BUILD [ARGS...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
prefix="$build/installed"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$#" -gt 0 ] || cd "$prefix"
exec "$prefix/bin/malvix" "$@"
