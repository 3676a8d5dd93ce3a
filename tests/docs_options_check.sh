#!/usr/bin/env bash
# The documents name the options the programs take, and only those. For
# each program (malvix, wav2voi, voi2wav, voiplay, voiinfo), the long
# options its --help lists, each with its short form if it has one, are:
#   - the option tags of its manual page's OPTIONS section, exactly;
#   - its row of the README's table of options ("| `PROGRAM` | ..."),
#     exactly;
# every option named anywhere in its manual page is one of them; every
# option named anywhere in the README is one of some program's, or one of
# the few of other commands it shows (on a line naming that command); and
# each manual page, as the build makes it, renders with man without a
# warning.
#
#   docs_options_check.sh ROOT MAN_DIR PROGRAM=PATH...
#       checks ROOT/README.md and MAN_DIR/PROGRAM.1 against PATH --help
#   docs_options_check.sh --self-test ROOT MAN_DIR PROGRAM=PATH...
#       plants one fault of each kind in copies of the same documents and
#       checks that each is caught and the documents as they are pass
set -uo pipefail
# Sorting and matching by bytes, whatever the locale.
export LC_ALL=C

# Options of other commands the README shows, as COMMAND:OPTION; an option
# passes only on a line that names its command.
readonly foreign=(cmake:--build cmake:--install ctest:--test-dir install-deps.sh:--test)
# The syntax of a value (--name VALUE, --name=VALUE), not an option.
readonly placeholder=--name

# Prints "SHORT --LONG" for each option line of a --help text on standard
# input ("  -x, --long ..." or "      --long ..."), SHORT being - when none.
help_options() {
  sed -nE 's/^  (-([[:alnum:]]), |    )(--[a-z][-a-z0-9]*).*/\2 \3/p' | sed -E 's/^ /- /' | sort -u
}

# Prints "SHORT --LONG" for each option named in the text on standard input,
# with its short form when it stands before it as -x/--long (the README) or
# -x VALUE, --long (a manual page's tag, its fonts and quotes taken away).
named_options() {
  sed -E 's/\\-/-/g; s/\\f[BIRP]//g; s/"//g' | grep -oE -- '(-[[:alnum:]]( +[A-Z]+)? *[/,] *)?--[a-z][-a-z0-9]*' |
    sed -E 's/^-([[:alnum:]])[^-]*(--.*)/\1 \2/; s/^--/- --/' | sort -u
}

# The tag lines (the line after each .TP) of a manual page's OPTIONS section.
option_tags() {
  awk '/^\.SH/ { inside = ($0 ~ /^\.SH OPTIONS/) } inside && tag { print } { tag = inside && /^\.TP/ }' "$1"
}

# Whether man renders page $1 without a warning (the warnings go to
# $1.warnings). A page once rendered cleanly is not rendered again.
declare -A clean_pages
renders_cleanly() {
  local sum
  sum=$(sha256sum <"$1") || return 1
  [ -n "${clean_pages[$sum]:-}" ] && return 0
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" >/dev/null 2>"$1.warnings" && [ ! -s "$1.warnings" ] ||
    return 1
  clean_pages[$sum]=1
}

# Prints each option of "SHORT --LONG" set $1 missing from set $2 (files).
missing() { comm -23 "$1" "$2"; }

# Checks the documents gathered in DIR: DIR/help/P.txt (P --help),
# DIR/man/P.1 and DIR/README.md. Prints each fault; fails when any.
check() {
  local dir=$1 faults=0 p line option long
  local -A any own
  fault() {
    echo "docs_options: $*"
    faults=$((faults + 1))
  }
  for p in "${programs[@]}"; do
    help_options <"$dir/help/$p.txt" >"$dir/$p.help"
    [ -s "$dir/$p.help" ] || fault "$p --help lists no option"
    own=()
    while read -r _ long; do
      own[$long]=1 any[$long]=1
    done <"$dir/$p.help"
    option_tags "$dir/man/$p.1" | named_options >"$dir/$p.tags"
    sed -n "/^| \`$p\` |/p" "$dir/README.md" | named_options >"$dir/$p.row"
    [ -s "$dir/$p.row" ] || fault "README.md: no row '| \`$p\` |' in the table of options"
    while read -r option; do fault "$p.1's OPTIONS lacks $option (in $p --help)"; done < <(missing "$dir/$p.help" "$dir/$p.tags")
    while read -r option; do fault "$p.1's OPTIONS has $option (not in $p --help)"; done < <(missing "$dir/$p.tags" "$dir/$p.help")
    while read -r option; do fault "README.md's row of $p lacks $option (in $p --help)"; done < <(missing "$dir/$p.help" "$dir/$p.row")
    while read -r option; do fault "README.md's row of $p has $option (not in $p --help)"; done < <(missing "$dir/$p.row" "$dir/$p.help")
    # Anywhere in the page: the program's own options only.
    while read -r _ long; do
      [ "$long" = "$placeholder" ] || [ -n "${own[$long]:-}" ] ||
        fault "$p.1 names $long, which $p --help does not list"
    done < <(named_options <"$dir/man/$p.1")
    renders_cleanly "$dir/man/$p.1" || fault "man $p.1: $(head -c 300 "$dir/man/$p.1.warnings" | tr '\n' '|')"
  done
  # Anywhere in the README: some program's option, or another command's on
  # a line naming that command.
  local rest pair known
  while IFS= read -r line; do
    rest=$line
    while [[ "$rest" =~ (--[a-z][-a-z0-9]*)(.*) ]]; do
      option=${BASH_REMATCH[1]} rest=${BASH_REMATCH[2]}
      [ "$option" = "$placeholder" ] || [ -n "${any[$option]:-}" ] && continue
      known=0
      for pair in "${foreign[@]}"; do
        [ "${pair#*:}" = "$option" ] && [[ "$line" == *"${pair%%:*} "* ]] && known=1
      done
      [ "$known" -eq 1 ] || fault "README.md names $option, which no program's --help lists: $line"
    done
  done <"$dir/README.md"
  return $((faults > 0))
}

# Gathers the documents and the programs' --help into DIR.
gather() {
  local dir=$1 p
  mkdir -p "$dir/help" "$dir/man"
  cp "$root/README.md" "$dir/README.md" || exit 2
  for p in "${programs[@]}"; do
    cp "$man_dir/$p.1" "$dir/man/$p.1" || exit 2
    "${paths[$p]}" --help >"$dir/help/$p.txt" 2>&1 || {
      echo "docs_options: $p --help failed: $(head -c 300 "$dir/help/$p.txt")" >&2
      exit 2
    }
  done
}

self_test() {
  local failed=0 c file edit
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/malvix-docs-options.XXXXXX") || exit 2
  trap 'rm -rf "$scratch"' EXIT
  gather "$scratch/clean"
  if ! check "$scratch/clean" >"$scratch/clean.out"; then
    echo "docs_options self-test: the documents as they are were refused:" >&2
    cat "$scratch/clean.out" >&2
    failed=1
  fi
  # FILE|sed script: each a fault the check must catch.
  # shellcheck disable=SC2016 # the backquotes are the README's, not the shell's
  local cases=(
    'README.md|/^| `malvix` |/s/, `--follow`//'
    'README.md|/^| `voiinfo` |/s/`-s\/--samples`/`-x\/--samples`/'
    'README.md|s/^Longer runs:/Longer runs (`malvix --frobnicate`):/'
    'man/wav2voi.1|/^\.B \\-\\-no\\-gate$/d'
    'man/voiinfo.1|/^\.SH OPTIONS/a .TP\n.B \\-\\-frobnicate\nfrobnicates.'
    'man/voiplay.1|s/^\.SH EXAMPLES/.SH EXAMPLES\nsee also\n.B \\-\\-frobnicate/'
    'man/malvix.1|s/^\.SH EXIT STATUS/.XX\n.SH EXIT STATUS/'
    'help/voi2wav.txt|/^  -q, --quiet/a \      --frobnicate      a new option'
  )
  for c in "${cases[@]}"; do
    file=${c%%|*} edit=${c#*|}
    rm -rf "$scratch/planted" && cp -r "$scratch/clean" "$scratch/planted"
    sed -i -e "$edit" "$scratch/planted/$file"
    if cmp -s "$scratch/clean/$file" "$scratch/planted/$file"; then
      echo "docs_options self-test: the fault was not planted: $file: $edit" >&2
      failed=1
    elif check "$scratch/planted" >"$scratch/planted.out"; then
      echo "docs_options self-test: not caught: $file: $edit" >&2
      failed=1
    else
      echo "docs_options self-test: caught $file: $edit: $(head -n 1 "$scratch/planted.out")"
    fi
  done
  [ "$failed" -eq 0 ] && echo "docs_options self-test: ${#cases[@]} planted faults caught, the documents as they are passed"
  return "$failed"
}

mode=check
if [ "${1:-}" = --self-test ]; then
  mode=self_test
  shift
fi
if [ $# -lt 3 ]; then
  echo "usage: $0 [--self-test] ROOT MAN_DIR PROGRAM=PATH..." >&2
  exit 2
fi
command -v man >/dev/null || {
  echo "docs_options: man is not installed (scripts/install-deps.sh --test installs it)" >&2
  exit 2
}
root=$1 man_dir=$2
shift 2
programs=()
declare -A paths
for arg in "$@"; do
  programs+=("${arg%%=*}")
  paths[${arg%%=*}]=${arg#*=}
done

if [ "$mode" = self_test ]; then
  self_test
  exit
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/malvix-docs-options.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
gather "$scratch"
if check "$scratch"; then
  echo "docs_options: ${#programs[@]} programs: every option of --help in its manual page and the README, and no other"
else
  exit 1
fi
