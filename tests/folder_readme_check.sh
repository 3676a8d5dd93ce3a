#!/usr/bin/env bash
# The folders' READMEs held to the files beside them. Every file under the
# checked top folders (the build's CMakeLists.txt, the .clang-tidy files and
# the fuzzers' corpora aside) is named on a line of the README.md of the
# nearest folder above it that has one, and every name such a line gives is
# a file there:
#   - a file line is a list item that opens with the names it is about,
#     each in backticks, separated by ", " or " and ":
#       - `window.*` — the real window
#     the text after them says what they are; names in it are not listings;
#   - a name is a path from the README's folder, `stem.*` naming every file
#     of that stem in that folder (window.hpp and window.cpp);
#   - a file is listed once, in the README nearest to it, and a README
#     lists no file that a nearer README covers.
#
#   folder_readme_check.sh ROOT        checks the tree at ROOT
#   folder_readme_check.sh --self-test plants one fault of each kind in a
#                                      scratch tree and checks that each is
#                                      caught
set -uo pipefail

# The top folders whose files the READMEs map.
readonly tops=(malvix work digitize guest platform lib host tools testing tests bench fuzz scripts)

# Prints the names the file lines of README $1 open with, one a line.
listed_names() {
  awk '/^- `/ {
    s = substr($0, 3)
    while (match(s, /^`[^` ]+`/)) {
      print substr(s, 2, RLENGTH - 2)
      s = substr(s, RLENGTH + 1)
      if (match(s, /^(, | and )/)) s = substr(s, RLENGTH + 1); else break
    }
  }' "$1"
}

# Prints the folder of the README that covers file $1 (a path from the
# root), or nothing when no folder up to its top folder has one.
covering_folder() {
  local dir=${1%/*}
  while :; do
    [ -f "$dir/README.md" ] && { echo "$dir"; return; }
    case $dir in */*) dir=${dir%/*} ;; *) return ;; esac
  done
}

# Runs in a subshell of its own: it changes into ROOT.
check() (
  local root=$1 faults=0
  cd "$root" || return 2
  fault() {
    echo "folder READMEs: $1"
    faults=$((faults + 1))
  }
  local present=()
  for top in "${tops[@]}"; do
    [ -d "$top" ] || continue
    [ -f "$top/README.md" ] || fault "$top/: no README.md"
    mapfile -t -O "${#present[@]}" present < <(
      find "$top" -type f -not -name README.md -not -name CMakeLists.txt -not -name .clang-tidy \
        -not -path '*/corpus/*' | sort)
  done
  if [ ${#present[@]} -eq 0 ]; then
    echo "folder READMEs: no files under $root" >&2
    return 2
  fi
  # Every README's names, as paths from the root, and whether each is there.
  declare -A listed=()
  local readme name path matches
  while IFS= read -r readme; do
    local dir=${readme%/README.md}
    while IFS= read -r name; do
      path=$dir/$name
      if [[ $name == *.\* ]]; then
        matches=$(compgen -G "$path" | grep -v '/README\.md$')
        [ -n "$matches" ] || { fault "$readme names $name, which matches no file"; continue; }
      elif [ -f "$path" ]; then
        matches=$path
      else
        fault "$readme names $name, which is not there"
        continue
      fi
      local file
      while IFS= read -r file; do
        if [ "$(covering_folder "$file")" != "$dir" ]; then
          fault "$readme names $name, which $(covering_folder "$file")/README.md covers"
        elif [ -n "${listed[$file]:-}" ]; then
          fault "$file is listed twice in $readme"
        else
          listed[$file]=$readme
        fi
      done <<<"$matches"
    done < <(listed_names "$readme")
  done < <(find "${tops[@]}" -name README.md 2>/dev/null | sort)
  local file folder
  for file in "${present[@]}"; do
    [ -n "${listed[$file]:-}" ] && continue
    folder=$(covering_folder "$file")
    if [ -z "$folder" ]; then
      fault "$file: no README.md above it"
    else
      fault "$file is missing from $folder/README.md"
    fi
  done
  [ "$faults" -eq 0 ] || return 1
  echo "folder READMEs: ${#present[@]} files, each on its folder's README"
)

self_test() {
  local failed=0
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/malvix-readmes.XXXXXX") || exit 2
  trap 'rm -rf "$scratch"' EXIT
  # A clean tree: lib/ maps its folders' files, lib/b has a README of its
  # own, tools/ lists a stem's pair.
  clean() {
    rm -rf "${scratch:?}"/*
    mkdir -p "$scratch"/{lib/a,lib/b,tools/t,fuzz/corpus/f}
    touch "$scratch"/lib/a/{x.hpp,x.cpp,y.hpp,CMakeLists.txt} "$scratch"/lib/b/z.cpp
    touch "$scratch"/tools/t/{t.cpp,.clang-tidy} "$scratch"/fuzz/{f.cpp,corpus/f/seed}
    printf '# lib/\n\nFolders, one a library.\n\n- `a/x.*` — x, which `a/y.hpp` helps\n- `a/y.hpp` — y\n' \
      >"$scratch/lib/README.md"
    printf '# lib/b/\n\n- `z.cpp` — z\n' >"$scratch/lib/b/README.md"
    printf '# tools/\n\n- `t/t.cpp` — the tool\n' >"$scratch/tools/README.md"
    printf '# fuzz/\n\n- `f.cpp` and `f.dict` — a fuzzer\n' >"$scratch/fuzz/README.md"
    touch "$scratch/fuzz/f.dict"
  }
  # Each case: a description, then the commands that plant it in the clean tree.
  local cases=(
    'a new file left off|touch lib/a/w.cpp'
    'a file in a folder below the README left off|mkdir lib/a/c && touch lib/a/c/v.cpp'
    'a listed file removed|rm lib/a/y.hpp'
    'one of two names on a line removed|rm fuzz/f.dict'
    'a stem whose files are gone|rm lib/a/x.hpp lib/a/x.cpp'
    'a file named only in the text after the names|sed -i "/a\/y.hpp. — y/d" lib/README.md'
    'a name without its folder|sed -i "s/a\/y.hpp. — y/y.hpp\` — y/" lib/README.md'
    'a file listed where a nearer README covers it|echo "- \`b/z.cpp\` — z" >>lib/README.md'
    'a file listed twice|echo "- \`a/y.hpp\` — y again" >>lib/README.md'
    'a top folder without a README|rm tools/README.md'
    'a folder README moved away|mv lib/b/README.md lib/b/NOTES.md'
  )
  clean
  if ! check "$scratch" >/dev/null; then
    echo "folder READMEs self-test: a clean tree was refused:" >&2
    check "$scratch" >&2
    failed=1
  fi
  local c
  for c in "${cases[@]}"; do
    clean
    (cd "$scratch" && eval "${c#*|}") || { echo "folder READMEs self-test: cannot plant: ${c%%|*}" >&2; failed=1; }
    local said
    if said=$(check "$scratch"); then
      echo "folder READMEs self-test: not caught: ${c%%|*}" >&2
      failed=1
    else
      echo "caught ${c%%|*}: ${said//$'\n'/; }"
    fi
  done
  [ "$failed" -eq 0 ] && echo "folder READMEs self-test: ${#cases[@]} planted faults caught, a clean tree passed"
  return "$failed"
}

if [ "${1:-}" = --self-test ]; then
  self_test
else
  check "${1:?usage: folder_readme_check.sh ROOT | --self-test}"
fi
