#!/usr/bin/env bash
# End to end: opening another recording from the window (Ctrl+O, or a file
# dropped on it) under Xvfb with a window manager (openbox), as a new run
# on that file would start: the program from its title screen, the title
# naming the new file (_NET_WM_NAME).
#
#   e2e_open.sh path/to/malvix path/to/drop_file ZAR.VOI
#
# Scenarios:
#   a. After an Erase, Ctrl+O in zenity's chooser (no session bus
#      reachable), a recording in another folder typed and Return: the
#      unsaved-edits question; Cancel keeps the edits and the program.
#      Ctrl+O again and Discard: the new file's title screen, its title,
#      its editor; nothing was written beside the first file.
#   b. A file dropped through the XDND protocol (tests/e2e/drop_file, a
#      client of the test's own offering text/uri-list) on the window with
#      no edits: no question, the new file's title screen and title.
#   c. No chooser (no bus, zenity not on PATH): Ctrl+O gives the one line,
#      in a box and on standard error.
#   d. The journals belong to each file: a run on the other file killed
#      after an Erase leaves its journal; a run on ZAR.VOI with an Erase of
#      its own gets the other file dropped, Discard: this run's journal
#      goes as on closing, and the other file's run asks to recover its
#      edits, as a new run on it would.
set -uo pipefail
e2e_name=e2e_open
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 3 ]; then
  echo "usage: $0 path/to/malvix path/to/drop_file ZAR.VOI" >&2
  exit 2
fi
malvix=$(realpath "$1")
drop_file=$(realpath "$2")
demo=$(realpath "$3")

e2e_setup Xvfb xdotool xdpyinfo xwininfo xprop import convert zenity openbox
start_desktop_without_bus
original="$work/original.VOI"
cp "$demo" "$original"
mkdir -p "$work/takes"
other="$work/takes/other take.VOI"
cp "$demo" "$other"

# Waits for the program's window titled $1 (a new run's, the one before it
# gone) and takes it as `win`.
await_window_titled() {
  local deadline=$((SECONDS + TIMEOUT)) found=""
  win=""
  until [ -n "$win" ]; do
    ((SECONDS < deadline)) || fail "no window titled '$1' within ${TIMEOUT}s"
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat "$work"/*.err)"
    for found in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
      [ "$(window_title "$found")" = "$1" ] && win=$found
    done
    sleep 0.1
  done
  say "$step: the window is titled '$1'"
}

# The new file's run: its title screen, its title, then its editor.
expect_other_run() {
  step="$1. the new file's window"
  await_window_titled "other take.VOI $DASH Malvix"
  await_screen "$1-other-title.png" is_title
  key Return
  await_screen "$1-other-editor.png" is_editor
  await_title "other take.VOI $DASH Malvix"
}

# --- a. Ctrl+O through zenity --------------------------------------------------------

fresh_folder a
start_malvix a "$work/a"
to_editor a
erase_block a
await_title "*ZAR.VOI $DASH Malvix"
for answer in cancel discard; do
  step="a. Ctrl+O, then $answer"
  key ctrl+o
  await_dialog "Open a recording"
  xdo type --delay 20 "$other"
  xdo key Return
  await_question
  if [ "$answer" = cancel ]; then
    xdo key --window "$box" Escape
    await_box_gone "Malvix: unsaved edits"
    await_title "*ZAR.VOI $DASH Malvix"
    say "$step: the edits and the program stay"
  else
    click_discard
  fi
done
expect_other_run a
[ -z "$(others_in "$work/a")" ] || fail "files were written: $(others_in "$work/a")"
kill -TERM "$app_pid"
expect_status 143

# --- b. a file dropped ----------------------------------------------------------------

fresh_folder b
start_malvix b "$work/b"
to_editor b
step="b. the drop"
"$drop_file" "$win" "$other" >"$work/drop.log" 2>&1 || fail "drop_file: $(cat "$work/drop.log")"
expect_other_run b
kill -TERM "$app_pid"
expect_status 143

# --- c. no chooser -------------------------------------------------------------------

mkdir -p "$work/empty"
fresh_folder c
start_malvix c "$work/c" PATH="$work/empty"
to_editor c
step="c. Ctrl+O"
key ctrl+o
await_box "Malvix: no file chooser"
line="malvix: no file chooser here (no session bus, zenity not installed): give the recording's name when starting: malvix NAME"
grep -qxF "$line" "$work/c.err" || fail "standard error: $(cat "$work/c.err")"
kill -TERM "$app_pid"
expect_status 143
say "$step: the line, in a box and on standard error"

# --- d. the journals --------------------------------------------------------------------

# The journals in the state folder, on one line.
journals() {
  find "$work/state/malvix" -maxdepth 1 -name '*.mvj' -printf '%f ' 2>/dev/null | sort
}
# Waits until there are $1 journals.
await_journal_count() {
  local deadline=$((SECONDS + TIMEOUT)) found=()
  until read -ra found <<<"$(journals)" && [ "${#found[@]}" -eq "$1" ]; do
    ((SECONDS < deadline)) || fail "journals: '$(journals)', expected $1 of them"
    sleep 0.05
  done
}

[ -z "$(journals)" ] || fail "journals left before d: $(journals)"
step="d. a run on the other file, killed after an Erase"
real_malvix=$malvix
printf '#!/bin/sh\nexec "%s" "%s"\n' "$real_malvix" "$other" >"$work/other-malvix"
chmod +x "$work/other-malvix"
malvix="$work/other-malvix"
fresh_folder d-other
start_malvix d-other "$work/d-other"
malvix=$real_malvix
to_editor d-other
erase_block d-other
await_journal_count 1
other_journal=$(journals)
kill -KILL "$app_pid"
expect_status 137

fresh_folder d
start_malvix d "$work/d"
to_editor d
erase_block d
await_journal_count 2
step="d. the other file dropped, Discard"
"$drop_file" "$win" "$other" >"$work/drop.log" 2>&1 || fail "drop_file: $(cat "$work/drop.log")"
await_question
click_discard
# This run's journal ends as on closing with Discard; the other file's
# run left its own, which the new run offers back.
await_box "Malvix: recover unsaved edits"
[ "$(journals)" = "$other_journal" ] || fail "journals: '$(journals)', expected '$other_journal'"
kill -TERM "$app_pid"
expect_status 143
say "$step: this run's journal gone, the other file's offered"

say "passed"
