#!/usr/bin/env bash
# The tiers, checked on every #include of every source under ROOT:
#   - the program (malvix/, work/, digitize/) and the other programs that run
#     on the virtual PC (guest/) include their own headers and the machine's
#     services (platform/api/) only (a guest may also take lib/voice/'s pure
#     times): no header of the virtual PC's devices, the hosts, the tools,
#     SDL or the host system;
#   - the services' headers (platform/api/*.hpp) include only one another,
#     so that no device's class is in scope in a program file (their .cpp
#     files forward to the devices);
#   - the virtual PC (platform/) includes nothing of the program, lib/, the
#     hosts or the tools, and no SDL;
#   - lib/ includes nothing above it: of the project only lib/ and the voice
#     format's constants (platform/api/voice_format.hpp, hardware.hpp);
#   - the hosts (host/, voiplay's among them) include nothing of tools/,
#     and the tools (tools/) nothing of host/; both reach the machine
#     through the host port
#     (platform/host_port.hpp), the machine's configuration and the
#     services' headers; only the places that build a machine (the window's
#     and voiplay's main, the test host) include platform/machine.hpp, and
#     only they, the player's probe the window's main installs on the
#     host port (host/app/player_probe.cpp) and the controls' places it
#     hands the window (host/app/control_places.cpp) include the program;
#   - the file chooser (host/chooser/) takes only its own headers and lib/,
#     and no SDL: the window hands it plain values;
#   - SDL stays at the edge: no SDL type in a function's signature outside
#     the window (host/sdl/) and the sound output's SDL unit
#     (host/sound/sound_output.*);
#   - one namespace a library: what a library of lib/ defines is in
#     malvix::FOLDER (or a namespace nested in it); another library's
#     namespace it opens only to declare a name (class X;);
#   - the build-time generator tools/fontgen takes only platform/fonts.hpp;
#   - tests/, bench/ and fuzz/ include no tool (tools/ holds mains: tests run
#     the binaries);
#   - every include of the project's own files names its path from ROOT
#     (generated headers aside), and the folders' include graph has no cycle.
#
#   layering_check.sh ROOT        checks the tree at ROOT
#   layering_check.sh --self-test plants one fault of each kind in a scratch
#                                 tree and checks that each is caught
set -uo pipefail

# Headers generated into the build tree, included by bare name.
readonly generated='malvix_version\.hpp|malvix_install_paths\.hpp'

# Runs in a subshell of its own: it changes into ROOT.
check() (
  local root=$1 faults=0
  cd "$root" || return 2
  # Prints "file:line: #include ..." for every include of the files given.
  includes() { [ $# -eq 0 ] || grep -HnE '^\s*#\s*include\s*[<"]' "$@" 2>/dev/null; }
  sources() { find "$@" \( -name '*.[ch]pp' -o -name '*.h' \) 2>/dev/null | sort; }
  report() {
    while IFS= read -r line; do
      echo "layering: $line: $1"
      faults=$((faults + 1))
    done
  }
  mapfile -t program < <(sources malvix work digitize guest)
  mapfile -t virtual_pc < <(sources platform)
  mapfile -t services < <(find platform/api -name '*.hpp' 2>/dev/null | sort)
  mapfile -t shared < <(sources lib)
  mapfile -t hosts < <(sources host)
  mapfile -t chooser < <(sources host/chooser)
  mapfile -t tools < <(sources tools -not -path 'tools/fontgen/*')
  mapfile -t fontgen < <(sources tools/fontgen)
  mapfile -t sdl_free < <(sources host lib tools guest platform |
    grep -vE '^(host/sdl/|host/sound/sound_output\.[ch]pp$)')
  mapfile -t checks < <(sources tests bench fuzz testing)
  mapfile -t all < <(sources malvix work digitize guest platform lib host tools tests bench fuzz testing)
  if [ ${#program[@]} -eq 0 ] || [ ${#virtual_pc[@]} -eq 0 ] || [ ${#hosts[@]} -eq 0 ]; then
    echo "layering: no sources under $root" >&2
    return 2
  fi
  local machine_builders='^(host/app/main\.cpp|host/voiplay/voiplay\.cpp|host/headless/headless\.hpp):'
  local program_readers='^(host/app/main\.cpp|host/app/player_probe\.cpp|host/app/control_places\.cpp|host/voiplay/voiplay\.cpp|host/headless/headless\.hpp):'

  report "the program may include only its own headers and platform/api/" < <(
    includes "${program[@]}" | grep -E '"[^"]+"' |
      grep -vE '"(malvix|work|digitize|guest|platform/api)/' |
      grep -vE '^guest/[^:]+:[0-9]+:\s*#\s*include\s*"lib/voice/')
  report "the program includes no host system header" < <(
    includes "${program[@]}" | grep -E '<(SDL|unistd|fcntl|pthread|sys/)')
  report "the services' headers include no device's header" < <(
    includes "${services[@]}" | grep -E '"[^"]+"' | grep -vE '"platform/api/')
  report "the virtual PC includes nothing of the program, lib/, the hosts or the tools" < <(
    includes "${virtual_pc[@]}" | grep -E '"(malvix|work|digitize|guest|lib|host|tools)/')
  report "the virtual PC includes no SDL" < <(includes "${virtual_pc[@]}" | grep -E '<SDL')
  report "lib/ includes nothing above it" < <(
    includes "${shared[@]}" | grep -E '"[^"]+/' | grep -vE '"lib/' |
      grep -vE '"platform/api/(voice_format|hardware)\.hpp"')
  report "the hosts include nothing of tools/" < <(includes "${hosts[@]}" | grep -E '"tools/')
  report "the tools include nothing of host/" < <(includes "${tools[@]}" | grep -E '"host/')
  report "hosts and tools reach the machine through the host port" < <(
    includes "${hosts[@]}" "${tools[@]}" | grep -E '"platform/' |
      grep -vE '"platform/(host_port|machine_config|api/[a-z_]+)\.hpp"' |
      grep -vE "${machine_builders}[0-9]+:\s*#\s*include\s*\"platform/machine\.hpp\"")
  report "only the places that build a machine, and the player's probe, include the program" < <(
    includes "${hosts[@]}" "${tools[@]}" | grep -E '"(malvix|work|digitize|guest)/' |
      grep -vE "$program_readers")
  report "the file chooser takes only its own headers and lib/, and no SDL" < <(
    includes "${chooser[@]}" | grep -E '"[^"]+"|<SDL' | grep -vE '"(host/chooser|lib)/')
  report "no SDL type in a signature outside host/sdl/ and the sound output" < <(
    sdl_in_signatures "${sdl_free[@]}")
  report "a library of lib/ defines only in malvix::FOLDER" < <(
    foreign_namespaces "${shared[@]}")
  report "the font generator takes only the font formats" < <(
    includes "${fontgen[@]}" | grep -E '"[^"]+"' | grep -vE '"platform/fonts\.hpp"')
  report "tests, benchmarks and fuzzers include no tool" < <(
    includes "${checks[@]}" | grep -E '"tools/')
  report "an include names its path from the top folder" < <(
    includes "${all[@]}" | grep -E '#\s*include\s*"' | grep -vE "\"($generated)\"" |
      while IFS= read -r line; do
        local target=${line#*\"}
        target=${target%%\"*}
        [ -f "$target" ] || echo "$line"
      done)
  report "the folders' includes form a cycle" < <(
    includes "${all[@]}" | grep -E '#\s*include\s*"[a-z]+/' | folder_edges | tsort 2>&1 >/dev/null |
      grep -v '^tsort: -: input contains a loop:$' | sed 's/^tsort: /cycle through /' | sort -u)
  [ "$faults" -eq 0 ] || return 1
  echo "layering: ${#program[@]} program, ${#virtual_pc[@]} virtual PC, ${#shared[@]} lib," \
    "${#hosts[@]} host, $((${#tools[@]} + ${#fontgen[@]})) tool and ${#checks[@]} test sources checked"
)

# Prints "file:line: text" for each line of a function's signature (from
# the line with its "(" to its body or its ";") that names an SDL type
# (SDL_Xxx or SDL's UintN and SintN) as a type: followed by "*", "&" or a
# name. In a .cpp file a signature starts at the line's first column, as
# clang-format leaves a definition at namespace scope; in a header on any
# line. Comments and preprocessor lines are skipped.
sdl_in_signatures() {
  [ $# -eq 0 ] || awk '
    FNR == 1 { in_sig = 0; header = FILENAME ~ /\.(hpp|h)$/ }
    /^[[:space:]]*(\/\/|#|\*)/ { next }
    {
      if (!in_sig && (header || $0 ~ /^[^[:space:]]/) && $0 ~ /\(/) in_sig = 1
      if (in_sig && $0 ~ /(SDL_[A-Za-z0-9_]+|[SU]int(8|16|32|64))([[:space:]]*[*&]|[[:space:]]+[A-Za-z_])/)
        print FILENAME ":" FNR ": " $0
      if (in_sig && $0 ~ /([{;]|\)[[:space:]]*(const)?)[[:space:]]*$/) in_sig = 0
    }' "$@"
}

# Prints "file:line: text" for each line of a lib/ source that defines
# something in a namespace other than its folder's: a line inside a
# "namespace malvix::NAME {" block whose NAME (its first part) is not the
# folder's, other than a declaration of a class or struct (the first such
# line of a block); and a namespace
# of another name opened outside the folder's own (which clang-format ends
# with "}  // namespace malvix::NAME"). Aliases and anonymous namespaces
# are no definitions of their own.
foreign_namespaces() {
  [ $# -eq 0 ] || awk '
    FNR == 1 { split(FILENAME, p, "/"); own = p[2]; foreign = 0; inside = 0 }
    /^[[:space:]]*(\/\/|#|\*)/ || /^[[:space:]]*$/ { next }
    foreign && /^}/ { foreign = 0; next }
    foreign == 1 && !/^[[:space:]]*(class|struct)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*;/ {
      print FILENAME ":" FNR ": " $0; foreign = 2; next
    }
    foreign { next }
    /^}[[:space:]]*\/\/ namespace malvix::/ { inside = 0; next }
    /^namespace malvix::[a-z_]+(::[a-z_]+)*[[:space:]]*\{/ {
      name = $2; sub(/^malvix::/, "", name); sub(/::.*/, "", name)
      if (name != own) foreign = 1; else inside = 1
      next
    }
    !inside && /^namespace[[:space:]]+[A-Za-z_:]+[[:space:]]*\{/ { print FILENAME ":" FNR ": " $0 }
  ' "$@"
}

# Reads "file:line: #include "path"" lines and prints "from to" for each
# include between two folders, a folder being a tier's unit: the program
# and the virtual PC whole, lib/, host/, tools/ and guest/ one folder each.
folder_edges() {
  unit() {
    case $1 in
      malvix/* | work/* | digitize/*) echo program ;;
      platform/*) echo platform ;;
      lib/* | host/* | tools/* | guest/*) local rest=${1#*/} && echo "${1%%/*}/${rest%%/*}" ;;
      *) echo "${1%%/*}" ;;
    esac
  }
  while IFS= read -r line; do
    local from=${line%%:*} to=${line#*\"}
    to=${to%%\"*}
    local a b
    a=$(unit "$from")
    b=$(unit "$to")
    [ "$a" = "$b" ] && echo "$a $a" || echo "$a $b"
  done
}

self_test() {
  local failed=0
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/malvix-layering.XXXXXX") || exit 2
  trap 'rm -rf "$scratch"' EXIT
  plant() {  # file, include line: a tree that is clean but for that one line
    rm -rf "${scratch:?}"/*
    mkdir -p "$scratch"/{malvix,work,digitize,guest/g,platform/api,lib/a,lib/b,lib/voice,host/sdl,host/app,host/session,host/chooser} \
      "$scratch"/{host/headless,host/sound,host/voiplay,tools/fontgen,tools/t,tests}
    touch "$scratch"/platform/{cpu,host_port,machine,fonts}.hpp "$scratch"/platform/api/{pc,voice_format}.hpp
    touch "$scratch"/host/sdl/window.hpp "$scratch"/host/sound/out.hpp "$scratch"/lib/a/x.hpp
    touch "$scratch"/lib/b/y.hpp "$scratch"/lib/voice/v.hpp "$scratch"/malvix/voice_buffer.hpp "$scratch"/tools/t/t.hpp
    echo '#include "platform/api/pc.hpp"' >"$scratch/malvix/a.cpp"
    echo '#include "lib/voice/v.hpp"' >"$scratch/guest/g/a.cpp"
    echo '#include "platform/cpu.hpp"' >"$scratch/platform/a.cpp"
    printf '#include "platform/api/voice_format.hpp"\nnamespace malvix::a {\nint own();\nnamespace steps {\nint step();\n}\n}  // namespace malvix::a\nnamespace malvix::b {\nclass Named;\n}\nnamespace malvix::a::steps {\n}  // namespace malvix::a::steps\nnamespace {\n}\nnamespace b = malvix::b;\n' >"$scratch/lib/a/x.cpp"
    echo '#include "lib/a/x.hpp"' >"$scratch/lib/b/y.cpp"
    echo '#include "platform/host_port.hpp"' >"$scratch/host/sdl/a.cpp"
    printf '#include "lib/a/x.hpp"\n#include <sys/wait.h>\n' >"$scratch/host/chooser/a.cpp"
    printf '#include "platform/host_port.hpp"\nvoid take(const SDL_Event& e) {\n  SDL_Event copy = e;\n}\n' >"$scratch/host/sdl/a.cpp"
    printf '#include <cstdint>\nvoid wheel(int notches,\n           bool ctrl);\n' >"$scratch/host/session/a.hpp"
    printf 'void f() {\n  const Uint32 now = SDL_GetTicks();\n}\n' >"$scratch/host/session/a.cpp"
    printf '#include "platform/machine.hpp"\n#include "malvix/voice_buffer.hpp"\n' >"$scratch/host/app/main.cpp"
    echo '#include "malvix/voice_buffer.hpp"' >"$scratch/host/app/player_probe.cpp"
    echo '#include "host/sound/out.hpp"' >"$scratch/host/voiplay/voiplay.cpp"
    echo '#include "platform/fonts.hpp"' >"$scratch/tools/fontgen/fontgen.cpp"
    printf '#include "host/sdl/window.hpp"\n#include "malvix_version.hpp"\n' >"$scratch/tests/a_test.cpp"
    echo "$2" >>"$scratch/$1"
  }
  local cases=(
    'malvix/a.cpp|#include "host/sdl/window.hpp"'
    'malvix/a.cpp|#include "platform/machine.hpp"'
    'malvix/a.cpp|#include "lib/a/x.hpp"'
    'malvix/a.cpp|#include <unistd.h>'
    'guest/g/a.cpp|#include "host/sound/out.hpp"'
    'platform/api/pc.hpp|#include "platform/cpu.hpp"'
    'platform/a.cpp|#include "malvix/voice_buffer.hpp"'
    'platform/a.cpp|#include "lib/a/x.hpp"'
    'platform/a.cpp|#include <SDL.h>'
    'lib/a/x.cpp|#include "host/sdl/window.hpp"'
    'lib/a/x.cpp|#include "tools/t/t.hpp"'
    'lib/a/x.cpp|#include "platform/host_port.hpp"'
    'host/sdl/a.cpp|#include "platform/machine.hpp"'
    'host/sdl/a.cpp|#include "platform/cpu.hpp"'
    'host/sdl/a.cpp|#include "tools/t/t.hpp"'
    'host/sdl/a.cpp|#include "malvix/voice_buffer.hpp"'
    'host/app/player_probe.cpp|#include "platform/machine.hpp"'
    'host/chooser/a.cpp|#include <SDL.h>'
    'host/chooser/a.cpp|#include "host/sdl/window.hpp"'
    'host/chooser/a.cpp|#include "platform/host_port.hpp"'
    'tools/t/a.cpp|#include "host/sdl/window.hpp"'
    'tools/t/a.cpp|#include "host/sound/out.hpp"'
    'tools/fontgen/fontgen.cpp|#include "lib/a/x.hpp"'
    'tests/a_test.cpp|#include "tools/t/t.hpp"'
    'tests/a_test.cpp|#include "x.hpp"'
    'lib/a/x.cpp|#include "lib/b/y.hpp"'
    'host/session/a.hpp|void take(const SDL_Event& e);'
    'host/session/a.cpp|void Session::box(SDL_Window* parent,'
    $'lib/a/x.cpp|namespace malvix::b {\nint shared();\n}'
    $'lib/a/x.cpp|namespace malvix::b::inner {\nclass Kept;\nint count = 0;\n}'
    $'lib/a/x.cpp|namespace tools {\nint shared();\n}'
  )
  plant malvix/a.cpp ''
  if ! check "$scratch" >/dev/null; then
    echo "layering self-test: a clean tree was refused:" >&2
    check "$scratch" >&2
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
