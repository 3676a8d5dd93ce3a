#!/usr/bin/env bash
# The three tiers, checked on every #include of the sources under ROOT:
#   - the program (malvix/, work/, digitize/) includes its own headers and
#     the machine's services (platform/api/) only: no header of the virtual
#     PC's devices, the hosts, the tools, SDL or the host system;
#   - the virtual PC (platform/) includes nothing of the program, the hosts
#     or the tools, and no SDL;
#   - the hosts and the tools reach the machine through the host port
#     (platform/host_port.hpp), the machine's configuration and the
#     services' headers; only the places that build a machine (the window's
#     and voiplay's main, the test host) include platform/machine.hpp.
#
#   layering_check.sh ROOT        checks the tree at ROOT
#   layering_check.sh --self-test plants one fault of each kind in a scratch
#                                 tree and checks that each is caught
set -uo pipefail

# Runs in a subshell of its own: it changes into ROOT.
check() (
  local root=$1 faults=0
  # Prints "file:line: #include ..." for every include of the files given.
  includes() { grep -HnE '^\s*#\s*include\s*[<"]' "$@" 2>/dev/null; }
  report() {
    while IFS= read -r line; do
      echo "layering: $line: $1"
      faults=$((faults + 1))
    done
  }
  mapfile -t program < <(cd "$root" && find malvix work digitize -name '*.[ch]pp' 2>/dev/null | sort)
  mapfile -t virtual_pc < <(cd "$root" && find platform -name '*.[ch]pp' 2>/dev/null | sort)
  mapfile -t hosts < <(cd "$root" && find host tools -name '*.[ch]pp' -not -path 'tools/fontgen/*' 2>/dev/null | sort)
  if [ ${#program[@]} -eq 0 ] || [ ${#virtual_pc[@]} -eq 0 ] || [ ${#hosts[@]} -eq 0 ]; then
    echo "layering: no sources under $root" >&2
    return 2
  fi
  cd "$root" || return 2

  report "the program may include only its own headers and platform/api/" < <(
    includes "${program[@]}" | grep -E '"[^"]+"' | grep -vE '"(malvix|work|digitize|platform/api)/')
  report "the program includes no host system header" < <(
    includes "${program[@]}" | grep -E '<(SDL|unistd|fcntl|pthread|sys/)')
  report "the virtual PC includes nothing of the program, the hosts or the tools" < <(
    includes "${virtual_pc[@]}" | grep -E '"(malvix|work|digitize|host|tools)/')
  report "the virtual PC includes no SDL" < <(includes "${virtual_pc[@]}" | grep -E '<SDL')
  report "hosts and tools reach the machine through the host port" < <(
    includes "${hosts[@]}" | grep -E '"platform/' |
      grep -vE '"platform/(host_port|machine_config|api/[a-z_]+)\.hpp"' |
      grep -vE '^(host/sdl/main\.cpp|tools/voiplay/voiplay\.cpp|host/headless/headless\.hpp):[0-9]+:\s*#\s*include\s*"platform/machine\.hpp"')
  [ "$faults" -eq 0 ] || return 1
  echo "layering: ${#program[@]} program, ${#virtual_pc[@]} virtual PC, ${#hosts[@]} host and tool sources checked"
)

self_test() {
  local failed=0
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/malvix-layering.XXXXXX") || exit 2
  trap 'rm -rf "$scratch"' EXIT
  plant() {  # file, include line: a tree that is clean but for that one line
    rm -rf "${scratch:?}"/*
    mkdir -p "$scratch"/{malvix,work,digitize,platform/api,host/sdl,host/headless,tools/voiplay}
    echo '#include "platform/api/pc.hpp"' >"$scratch/malvix/a.cpp"
    echo '#include "platform/cpu.hpp"' >"$scratch/platform/a.cpp"
    echo '#include "platform/host_port.hpp"' >"$scratch/host/sdl/a.cpp"
    echo '#include "platform/machine.hpp"' >"$scratch/host/sdl/main.cpp"
    echo "$2" >>"$scratch/$1"
  }
  local cases=(
    'malvix/a.cpp|#include "host/sdl/window.hpp"'
    'malvix/a.cpp|#include "platform/machine.hpp"'
    'malvix/a.cpp|#include <unistd.h>'
    'platform/a.cpp|#include "malvix/voice_buffer.hpp"'
    'platform/a.cpp|#include <SDL.h>'
    'host/sdl/a.cpp|#include "platform/machine.hpp"'
    'host/sdl/a.cpp|#include "platform/video.hpp"'
  )
  plant malvix/a.cpp ''
  if ! check "$scratch" >/dev/null; then
    echo "layering self-test: a clean tree was refused" >&2
    failed=1
  fi
  for c in "${cases[@]}"; do
    plant "${c%%|*}" "${c#*|}"
    if check "$scratch" >/dev/null; then
      echo "layering self-test: not caught: ${c%%|*}: ${c#*|}" >&2
      failed=1
    fi
  done
  [ "$failed" -eq 0 ] && echo "layering self-test: ${#cases[@]} planted faults caught, a clean tree passed"
  return "$failed"
}

if [ "${1:-}" = --self-test ]; then
  self_test
else
  check "${1:?usage: layering_check.sh ROOT | --self-test}"
fi
