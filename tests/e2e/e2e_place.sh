#!/usr/bin/env bash
# End to end: a copy always lands somewhere, and a failure shows in the
# window. The real program in its window under Xvfb, edited with xdotool (an
# Erase of bytes 150 to 450 of the demo recording); the message boxes are
# SDL's own X11 boxes, found by their titles and answered with xdotool. Each
# scenario has a HOME and an XDG_DATA_HOME of its own under the scratch
# folder.
#
#   e2e_place.sh path/to/malvix path/to/close_window ZAR.VOI
#
# Scenarios:
#   a. An ordinary user (nobody) in a folder of mode 0555: Ctrl+S after the
#      Erase writes ~/.local/share/malvix/ZAR-edited.VOI (made 0700) with
#      the erased recording, a box "Malvix: saved elsewhere" says so, the
#      folder is left as it was; Ctrl+Z and SIGTERM put the recovery copy
#      (the recording as undone) there too, standard error says where and
#      why. Skipped unless run as root with setpriv and the program is
#      reachable for nobody.
#   b. -o /nonexistent/dir/x.voi, closing the window: the question's Save
#      writes $XDG_DATA_HOME/malvix/x.voi, the box says so, status 0.
#   c. The same with a data folder that cannot be made either: the box
#      "Malvix: not saved" comes, the window stays with the edits; SIGTERM
#      then saves the recovery copy beside the input, status 143.
#   d. -o into a full tmpfs: Ctrl+S writes the copy into the data folder
#      instead; nothing is left on the tmpfs. Skipped when mount is not
#      permitted.
#   e. No FILE and no ZAR.VOI in the current folder, with the demo installed
#      beside the program (PREFIX/bin/malvix, PREFIX/share/malvix/ZAR.VOI):
#      the editor opens the demo; Ctrl+S after the Erase writes
#      ZAR-edited.VOI into the data folder, never into PREFIX.
#   f. An empty FILE: after the title screen the box "Malvix: stopped"
#      shows the cause; answered, the program ends with status 3 and the
#      same lines on standard error.
#   g. ./scripts/run.sh without arguments: the build installed into
#      BUILD/installed and its malvix started from there
#      (scripts/run-installed.sh, BUILD the program's folder) opens the
#      demo installed with it; Ctrl+S after the Erase writes ZAR-edited.VOI
#      into the data folder, nothing is added beside the installed demo,
#      and the repository's demo/ (the folder of ZAR.VOI given) is left as
#      it was.
set -uo pipefail
e2e_name=e2e_place
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

take_arguments --close-window "$@"
start_editing
# Scenario d's tmpfs goes before the scratch folder does.
place_cleanup() {
  mountpoint -q "$work/d-full" 2>/dev/null && umount "$work/d-full"
  cleanup
}
trap place_cleanup EXIT
# Other users reach the scenarios' folders through it.
chmod 0755 "$work"
size=$(stat -c %s "$original")

# Answers the box with Return and waits until it has gone.
answer_box() {
  xdo key --window "$box" Return || fail "xdotool could not press Return in the box"
  local deadline=$((SECONDS + TIMEOUT))
  while xwininfo -id "$box" >/dev/null 2>&1 && xwininfo -id "$box" | grep -q IsViewable; do
    ((SECONDS < deadline)) || fail "the box stayed"
    sleep 0.1
  done
}

# Fails unless folder $1 holds exactly the files named after it.
expect_files() {
  local folder=$1 seen
  shift
  seen=$(find "$folder" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
  [ "$seen" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ] ||
    fail "$folder holds: $seen; expected: $*"
}

# --- a. an ordinary user, a folder that cannot be written -------------------------

nobody_runs() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$malvix" -a -r "$work" 2>/dev/null
}
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && nobody_runs; then
  home="$work/a-home"
  mkdir -p "$work/a" "$home"
  cp "$original" "$work/a/ZAR.VOI"
  chmod 0444 "$work/a/ZAR.VOI"
  chmod 0555 "$work/a"
  chown nobody "$home"
  printf '#!/bin/sh\nexec setpriv --reuid=nobody --regid=nogroup --clear-groups "%s" "$@"\n' \
    "$malvix" >"$work/as-nobody"
  chmod 0755 "$work/as-nobody"
  as_root=$malvix
  malvix="$work/as-nobody"
  start_malvix a "$work/a" HOME="$home" XDG_DATA_HOME=
  malvix=$as_root
  to_editor a
  erase_block a
  step="a. Ctrl+S in a folder of mode 0555"
  data="$home/.local/share/malvix"
  key ctrl+s
  await_box "Malvix: saved elsewhere"
  expect_same "$data/ZAR-edited.VOI" "$erased"
  await_line "malvix: saved the recording ($size bytes) as $data/ZAR-edited.VOI" "$work/a.out"
  [ "$(stat -c '%a %U' "$data")" = "700 nobody" ] || fail "the data folder is $(stat -c '%a %U' "$data")"
  expect_files "$work/a" ZAR.VOI
  answer_box
  say "$step: the copy is in $data, the box and standard output say so"
  step="a. SIGTERM after Ctrl+Z"
  key ctrl+z
  await_screen a-undone.png wave_in_block whole
  kill -TERM "$app_pid"
  expect_status 143
  expect_same "$data/ZAR-recovered.voi" "$original"
  grep -qF "the unsaved edits were saved as $data/ZAR-recovered.voi" "$work/a.err" ||
    fail "standard error does not say where: $(head -c 300 "$work/a.err")"
  grep -qF "malvix: the current folder cannot be written (Permission denied)." "$work/a.err" ||
    fail "standard error does not say why: $(head -c 300 "$work/a.err")"
  expect_files "$work/a" ZAR.VOI
  say "$step: the recovery copy is in the data folder, standard error says where and why"
  # A second run's copy goes to the data folder too, and keeps the first's.
  malvix="$work/as-nobody"
  start_malvix a2 "$work/a" HOME="$home" XDG_DATA_HOME=
  malvix=$as_root
  to_editor a2
  erase_block a2
  step="a2. a second run's Ctrl+S"
  key ctrl+s
  await_box "Malvix: saved elsewhere"
  expect_same "$data/ZAR-edited-2.VOI" "$erased"
  expect_same "$data/ZAR-edited.VOI" "$erased"
  answer_box
  kill -TERM "$app_pid"
  expect_status 143
  say "$step: ZAR-edited-2.VOI beside the first run's ZAR-edited.VOI in the data folder"
else
  say "a. skipped: not run as root with setpriv, or user nobody cannot run $malvix"
fi

# --- b. -o into a folder that is not there, the question's Save --------------------

mkdir -p "$work/b"
cp "$original" "$work/b/ZAR.VOI"
start_malvix b "$work/b" HOME="$work/b-home" XDG_DATA_HOME="$work/b-data" \
  MALVIX_SAVE_AS=/nonexistent/dir/x.voi
to_editor b
erase_block b
step="b. closing, Save"
"$close_window" "$win" || fail "close_window could not reach the window"
await_box "Malvix: unsaved edits"
xdo key --window "$box" Return || fail "xdotool could not press Return"
await_box "Malvix: saved elsewhere"
expect_same "$work/b-data/malvix/x.voi" "$erased"
answer_box
expect_status 0
await_line "malvix: saved the recording ($size bytes) as $work/b-data/malvix/x.voi" "$work/b.out"
say "$step: x.voi is in the data folder, the box said so, status 0"

# --- c. the data folder cannot be made either ---------------------------------------

mkdir -p "$work/c"
cp "$original" "$work/c/ZAR.VOI"
: >"$work/c-file"
start_malvix c "$work/c" HOME="$work/c-home" XDG_DATA_HOME="$work/c-file/data" \
  MALVIX_SAVE_AS=/nonexistent/dir/x.voi
to_editor c
erase_block c
step="c. closing, Save, nowhere to write"
"$close_window" "$win" || fail "close_window could not reach the window"
await_box "Malvix: unsaved edits"
xdo key --window "$box" Return || fail "xdotool could not press Return"
await_box "Malvix: not saved"
answer_box
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
await_screen c-after.png wave_in_block erased
grep -qF "malvix: could not save the recording as /nonexistent/dir/x.voi: " "$work/c.out" ||
  fail "standard output does not say so: $(cat "$work/c.out")"
say "$step: the box said so, the window stays with the edits"
step="c. SIGTERM"
kill -TERM "$app_pid"
expect_status 143
# The recovery copy goes beside the input, whose folder can be written.
expect_same "$work/c/ZAR-recovered.voi" "$erased"
say "$step: status 143, the recovery copy beside the input"

# --- d. a full disk -------------------------------------------------------------------

mkdir -p "$work/d" "$work/d-full"
cp "$original" "$work/d/ZAR.VOI"
if mount -t tmpfs -o size=64k tmpfs "$work/d-full" 2>/dev/null; then
  # Full: a file takes all the room there is.
  head -c 1M /dev/zero >"$work/d-full/filler" 2>/dev/null
  start_malvix d "$work/d" HOME="$work/d-home" XDG_DATA_HOME="$work/d-data" \
    MALVIX_SAVE_AS="$work/d-full/x.voi"
  to_editor d
  erase_block d
  step="d. Ctrl+S into a full tmpfs"
  key ctrl+s
  await_box "Malvix: saved elsewhere"
  expect_same "$work/d-data/malvix/x.voi" "$erased"
  expect_files "$work/d-full" filler
  answer_box
  "$close_window" "$win" || fail "close_window could not reach the window"
  expect_status 0
  umount "$work/d-full" || fail "cannot unmount the tmpfs"
  say "$step: the copy is in the data folder, nothing left on the full disk"
else
  say "d. skipped: mount -t tmpfs is not permitted here"
fi

# --- e. no FILE, no ZAR.VOI: the installed demo -------------------------------------

# Starts program $2, which opens an installed demo, as scenario $1 in the
# empty folder $work/$1 with a HOME and a data folder of its own; after the
# Erase, Ctrl+S must write ZAR-edited.VOI into the data folder and leave
# the installed demo's folder $3 holding exactly the files named after it,
# the demo as it was. The box answered and the window closed, status 0.
save_installed_demo() {
  local name=$1 program=$2 folder=$3 with_build=$malvix
  shift 3
  mkdir -p "$work/$name"
  malvix=$program
  start_malvix "$name" "$work/$name" HOME="$work/$name-home" XDG_DATA_HOME="$work/$name-data"
  malvix=$with_build
  to_editor "$name"
  erase_block "$name"
  step="$name. Ctrl+S of the installed demo"
  key ctrl+s
  await_box "Malvix: saved elsewhere"
  expect_same "$work/$name-data/malvix/ZAR-edited.VOI" "$erased"
  expect_files "$folder" "$@"
  expect_same "$folder/ZAR.VOI" "$original"
  answer_box
  "$close_window" "$win" || fail "close_window could not reach the window"
  expect_status 0
}

prefix="$work/e-prefix"
mkdir -p "$prefix/bin" "$prefix/share/malvix"
cp "$malvix" "$prefix/bin/malvix"
cp "$original" "$prefix/share/malvix/ZAR.VOI"
save_installed_demo e "$prefix/bin/malvix" "$prefix/share/malvix" ZAR.VOI
[ -z "$(ls -A "$work/e")" ] || fail "files were written in the current folder: $(ls -A "$work/e")"
say "$step: the demo opened; its copy is in the data folder, the prefix untouched"

# --- f. an empty FILE -------------------------------------------------------------------

mkdir -p "$work/f"
: >"$work/f/empty.voi"
printf '#!/bin/sh\nexec "%s" "%s"\n' "$malvix" "$work/f/empty.voi" >"$work/f-malvix"
chmod +x "$work/f-malvix"
with_build=$malvix
malvix="$work/f-malvix"
start_malvix f "$work/f" HOME="$work/f-home" XDG_DATA_HOME="$work/f-data"
malvix=$with_build
step="f. title screen"
await_screen f-title.png is_title
key Return
step="f. after Enter, an empty file"
await_box "Malvix: stopped" after-the-window
answer_box
expect_status 3
expect_abort_message f
grep -q '^malvix: ' "$work/f.err" || fail "no cause on standard error"
say "$step: the box showed the cause, status 3, the same lines on standard error"

# --- g. run.sh's start: the demo installed into the build ------------------------

step="g. the demo run.sh opens"
build=$(dirname "$malvix")
repository_demo=$(dirname "$demo")
# The repository's demo folder: each file's name, size and time of change.
demo_listing() {
  find "$repository_demo" -mindepth 1 -printf '%P %s %C@\n' | sort
}
demo_before=$(demo_listing)
printf '#!/bin/sh\nexec bash "%s" "%s"\n' \
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/run-installed.sh" "$build" >"$work/g-malvix"
chmod +x "$work/g-malvix"
save_installed_demo g "$work/g-malvix" "$build/installed/share/malvix" MALVIX.DOC ZAR.VOI
[ "$(demo_listing)" = "$demo_before" ] ||
  fail "the repository's demo folder changed: $(diff <(echo "$demo_before") <(demo_listing) | tr '\n' '|')"
say "$step: the copy is in the data folder, the installed demo and the repository's untouched"

say "all scenarios passed"
