#!/usr/bin/env bash
# End to end: the copies' names in a folder other users share, and names
# that are long or strange. The real program in its window under Xvfb,
# edited with xdotool (an Erase of bytes 150 to 450 of the demo
# recording); another user is played by nobody through setpriv.
#
#   e2e_names.sh path/to/malvix ZAR.VOI
#
# Scenarios:
#   a. As root, umask 022, a folder of mode 0777 without the sticky bit
#      and an input of mode 0600 whose name holds a newline: Ctrl+S puts
#      the copy in the data folder, mode 0600, and the save line says so
#      on one line, the newline shown as \n, with a second line saying why.
#      nobody then makes the name a copy would have beside the input a link
#      to a file of root's; a second Ctrl+S after Ctrl+Z takes that name
#      for another's and writes -edited-2 in the data folder, the link's
#      target untouched; SIGTERM after an
#      Erase puts the recovery copy (0600) in the data folder too.
#      Skipped unless run as root with setpriv.
#   b. An input of 255 bytes of name: Ctrl+S writes the copy under a
#      shortened name that keeps -edited and the extension; SIGTERM after
#      Ctrl+Z writes the recovery copy likewise.
set -uo pipefail
e2e_name=e2e_names
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

take_arguments "$@"
start_editing
chmod 0755 "$work"
size=$(stat -c %s "$original")
with_build=$malvix

# Answers the box with Return and waits until it has gone.
answer_box() {
  xdo key --window "$box" Return || fail "xdotool could not press Return in the box"
  await_box_gone "$1"
}

# Starts the program as scenario $1 in folder $2 on the file named by
# $MALVIX_FILE, under umask 022; the rest are variables.
start_on_file() {
  local name=$1 dir=$2
  shift 2
  printf '#!/bin/sh\numask 022\nexec "%s" "$MALVIX_FILE"\n' "$with_build" >"$work/$name-malvix"
  chmod 0755 "$work/$name-malvix"
  malvix="$work/$name-malvix"
  start_malvix "$name" "$dir" "$@"
  malvix=$with_build
}

# --- a. a folder others may change, a private input, a newline in its name ----------

if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  dir="$work/a"
  data="$work/a-data/malvix"
  mkdir -p "$dir"
  chmod 0777 "$dir"
  name=$'ZAR\nmalvix: saved the recording (1 bytes) as passwd'
  cp "$original" "$dir/$name.VOI"
  chmod 0600 "$dir/$name.VOI"
  printf "root's own\n" >"$work/a-target"
  chmod 0644 "$work/a-target"
  start_on_file a "$dir" HOME="$work/a-home" XDG_DATA_HOME="$work/a-data" \
    MALVIX_FILE="$dir/$name.VOI"
  to_editor a
  erase_block a
  step="a. Ctrl+S"
  key ctrl+s
  await_box "Malvix: saved elsewhere"
  expect_same "$data/$name-edited.VOI" "$erased"
  [ "$(stat -c %a "$data/$name-edited.VOI")" = 600 ] ||
    fail "the copy is of mode $(stat -c %a "$data/$name-edited.VOI"), not 600"
  shown_data="$work/a-data/malvix"
  await_line "malvix: saved the recording ($size bytes) as $shown_data/ZAR\\nmalvix: saved the recording (1 bytes) as passwd-edited.VOI" "$work/a.out"
  await_line "malvix: $dir can be changed by other users, so Malvix makes no copy of its own there." "$work/a.out"
  [ "$(wc -l <"$work/a.out")" -eq 2 ] || fail "standard output holds more than two lines: $(cat "$work/a.out")"
  [ -z "$(find "$dir" -mindepth 1 ! -name "$name.VOI")" ] ||
    fail "a copy was made in the shared folder: $(ls -A "$dir")"
  answer_box "Malvix: saved elsewhere"
  say "$step: the copy is in the data folder, 0600, the save line escaped and says why"
  step="a. nobody's link, Ctrl+Z, Ctrl+S"
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    ln -s "$work/a-target" "$dir/$name-edited.VOI" || fail "nobody could not make the link"
  key ctrl+z
  await_screen a-undone.png wave_in_block whole
  key ctrl+s
  await_box "Malvix: saved elsewhere"
  await_line "malvix: saved the recording ($size bytes) as $shown_data/ZAR\\nmalvix: saved the recording (1 bytes) as passwd-edited-2.VOI" "$work/a.out"
  expect_same "$data/$name-edited-2.VOI" "$original"
  expect_same "$data/$name-edited.VOI" "$erased"
  [ "$(cat "$work/a-target")" = "root's own" ] || fail "the link's target was written"
  [ -L "$dir/$name-edited.VOI" ] || fail "the link is gone"
  answer_box "Malvix: saved elsewhere"
  say "$step: -edited-2 in the data folder, the link's target untouched"
  erase_block a2
  step="a. an Erase, SIGTERM"
  kill -TERM "$app_pid"
  expect_status 143
  expect_same "$data/$name-recovered.voi" "$erased"
  [ "$(stat -c %a "$data/$name-recovered.voi")" = 600 ] ||
    fail "the recovery copy is of mode $(stat -c %a "$data/$name-recovered.voi"), not 600"
  grep -qxF "malvix: SIGTERM: the unsaved edits were saved as $shown_data/ZAR\\nmalvix: saved the recording (1 bytes) as passwd-recovered.voi" "$work/a.err" ||
    fail "standard error does not say where, escaped: $(head -c 600 "$work/a.err")"
  [ "$(cat "$work/a-target")" = "root's own" ] || fail "the link's target was written"
  say "$step: the recovery copy is in the data folder, 0600"
else
  say "a. skipped: not run as root with setpriv"
fi

# --- b. a name of 255 bytes -----------------------------------------------------------

dir="$work/b"
mkdir -p "$dir"
long=$(printf 'a%.0s' $(seq 251))
cp "$original" "$dir/$long.VOI"
start_on_file b "$dir" HOME="$work/b-home" XDG_DATA_HOME="$work/b-data" MALVIX_FILE="$long.VOI"
to_editor b
erase_block b
step="b. Ctrl+S"
key ctrl+s
edited="$(printf 'a%.0s' $(seq 244))-edited.VOI"
await_line "malvix: saved the recording ($size bytes) as $edited" "$work/b.out"
expect_same "$dir/$edited" "$erased"
say "$step: saved as a name of ${#edited} bytes"
step="b. Ctrl+Z, SIGTERM"
key ctrl+z
await_screen b-undone.png wave_in_block whole
kill -TERM "$app_pid"
expect_status 143
recovered="$(printf 'a%.0s' $(seq 241))-recovered.voi"
expect_same "$dir/$recovered" "$original"
say "$step: the recovery copy's name keeps -recovered.voi in ${#recovered} bytes"

say "all scenarios passed"
