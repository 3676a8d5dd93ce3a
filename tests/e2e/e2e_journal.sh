#!/usr/bin/env bash
# End to end: a kill loses at most the last moment of the editor's work. The
# real program in its window under Xvfb, with a HOME and XDG_STATE_HOME of
# its own, edited with xdotool (an Erase of bytes 150 to 450 of the demo
# recording); the question at the start is SDL's own X11 message box,
# answered with xdotool too.
#
#   e2e_journal.sh path/to/malvix path/to/close_window ZAR.VOI
#
# Scenarios, each on ZAR.VOI in a folder of its own:
#   a. The Erase: the recovery journal appears in $XDG_STATE_HOME/malvix,
#      holding the erased recording; SIGKILL. The next start asks first;
#      Recover: the title shows "*" on the program's title screen already,
#      the editor shows the erased recording, Ctrl+S saves exactly
#      it, and the journal goes; closing then asks nothing.
#   b. The Erase, SIGKILL; the next start: Discard removes the journal, the
#      editor shows the recording as it was.
#   c. The Erase, SIGKILL; the next start: Later keeps the journal as it
#      was; this run's own Erase goes to a journal of its own (-2), which
#      Discard at closing removes.
#   d. The input of a journal gone: malvix --recover lists the journal as
#      such, status 0, and deletes nothing.
set -uo pipefail
e2e_name=e2e_journal
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

take_arguments --close-window "$@"
start_editing od

work=$(realpath "$work")
state="$work/state/malvix"
export HOME="$work/home"
mkdir -p "$HOME"

# The journals in the state folder, in byte order, on one line.
journals() {
  find "$state" -maxdepth 1 -name '*.mvj' -printf '%f\n' 2>/dev/null | LC_ALL=C sort | tr '\n' ' '
}

# Waits until the journals are $1 (a line as `journals` prints it).
await_journals() {
  local deadline=$((SECONDS + TIMEOUT))
  until [ "$(journals)" = "$1" ]; do
    ((SECONDS < deadline)) || fail "journals: '$(journals)', expected '$1'"
    sleep 0.05
  done
}

# The recording a journal holds: its bytes from 60 + the path's length, as
# many as its length field (at 32 + the path's length) says.
journal_recording() {
  local path_length length
  path_length=$(od -An -t u4 -j 28 -N 4 "$1" | tr -d ' ')
  length=$(od -An -t u4 -j $((32 + path_length)) -N 4 "$1" | tr -d ' ')
  tail -c +$((61 + path_length)) "$1" | head -c "$length"
}

# Starts scenario $1's run $2 on its folder's ZAR.VOI, and waits for its
# window.
start_run() {
  start_malvix "$2" "$work/$1"
}

# Starts run $2 in folder $1 without waiting for its window: the question
# comes first.
start_asking() {
  (
    cd "$work/$1" || exit 1
    exec 2>"$work/$2.err"
    exec env -u MALVIX_MEMORY_KB -u MALVIX_MOUSE -u MALVIX_FULLSCREEN -u MALVIX_CPU \
      "${SANITIZER_ENV[@]}" SDL_AUDIODRIVER=dummy MALVIX_SCALE=1 XDG_STATE_HOME="$work/state" \
      "$malvix" >"$work/$2.out"
  ) &
  app_pid=$!
  step="$2. the question"
  local deadline=$((SECONDS + TIMEOUT))
  box=""
  until [ -n "$box" ]; do
    box=$(xwininfo -root -tree | awk '/"Malvix: recover unsaved edits"/ { print $1; exit }')
    [ -n "$box" ] && break
    ((SECONDS < deadline)) || fail "no question within ${TIMEOUT}s"
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended instead of asking"
    sleep 0.1
  done
  box=$((box))
  say "$step: asked"
}

# A key pressed in the question's box.
key_box() { xdo key --window "$box" "$1" || fail "xdotool could not press $1"; }

# After the question: the program's window.
await_window() {
  step="$1. waiting for the window"
  win=$(timeout "$TIMEOUT" xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Malvix$' |
    head -n 1)
  [ -n "$win" ] || fail "no window named Malvix appeared within ${TIMEOUT}s"
}

# The question SDL shows when the window is closed with unsaved edits.
await_close_question() {
  local deadline=$((SECONDS + TIMEOUT))
  box=""
  until [ -n "$box" ]; do
    box=$(xwininfo -root -tree | awk '/"Malvix: unsaved edits"/ { print $1; exit }')
    [ -n "$box" ] && break
    ((SECONDS < deadline)) || fail "no question within ${TIMEOUT}s"
    sleep 0.1
  done
  box=$((box))
}

fail_unless_same() {
  cmp -s "$1" "$2" || fail "$(basename "$1") differs from $(basename "$2"): $(cmp "$1" "$2" 2>&1 | head -n 1)"
}

# Scenario $1's first run: the Erase, until the journal holds it; then
# SIGKILL. Sets `journal` to its path.
edit_then_kill() {
  rm -rf "${work:?}/$1"
  mkdir -p "$work/$1"
  cp "$original" "$work/$1/ZAR.VOI"
  start_run "$1" "$1-1"
  to_editor "$1-1"
  erase_block "$1-1"
  local erased_at=$EPOCHREALTIME
  step="$1-1. the journal"
  local deadline=$((SECONDS + TIMEOUT))
  journal=""
  until [ -n "$journal" ] && journal_recording "$journal" | cmp -s - "$erased"; do
    ((SECONDS < deadline)) || fail "no journal holding the Erase within ${TIMEOUT}s: '$(journals)'"
    journal=$(find "$state" -maxdepth 1 -name '*.mvj' 2>/dev/null | head -n 1)
    sleep 0.05
  done
  say "$step: $(basename "$journal") holds the Erase, $(awk -v a="$erased_at" -v b="$EPOCHREALTIME" \
    'BEGIN { printf "%.2f", b - a }') s after the erased screen was seen"
  [ "$(stat -c %a "$state")" = 700 ] || fail "the journal folder's mode is $(stat -c %a "$state")"
  kill -KILL "$app_pid"
  expect_status 137
}

# --- a. Recover -------------------------------------------------------------

edit_then_kill a
cp "$journal" "$work/a-killed.mvj"
start_asking a a-2
key_box Return
await_window a-2
# The recovered edits are unsaved from the start: "*" while the program's
# title screen still shows.
step="a-2. title screen"
await_title "*ZAR.VOI $DASH Malvix"
await_screen a-2-title-star.png is_title
to_editor a-2
step="a-2. recovered"
await_screen a-2-recovered.png wave_in_block erased
# This run goes on in the journal it was given back, from the state put
# back: the same recording and marks, of the same input.
[ "$(journals)" = "$(basename "$journal") " ] || fail "journals: $(journals)"
fail_unless_same "$journal" "$work/a-killed.mvj"
step="a-2. Ctrl+S"
key ctrl+s
await_line "malvix: saved the recording ($(stat -c %s "$original") bytes) as ZAR-edited.VOI" "$work/a-2.out"
fail_unless_same "$work/a/ZAR-edited.VOI" "$erased"
fail_unless_same "$work/a/ZAR.VOI" "$original"
await_journals ""
say "$step: ZAR-edited.VOI holds the erased recording; the journal is gone"
step="a-2. closing"
"$close_window" "$win" || fail "close_window could not reach the window"
expect_status 0

# --- b. Discard -------------------------------------------------------------

edit_then_kill b
start_asking b b-2
click_discard
step="b-2. discarded"
await_journals ""
await_window b-2
to_editor b-2
await_screen b-2-whole.png wave_in_block whole
"$close_window" "$win" || fail "close_window could not reach the window"
expect_status 0
say "$step: the journal is gone, the recording is as it was"

# --- c. Later ---------------------------------------------------------------

edit_then_kill c
kept=$(basename "$journal")
cp "$journal" "$work/c-killed.mvj"
start_asking c c-2
key_box Escape
await_window c-2
to_editor c-2
await_screen c-2-whole.png wave_in_block whole
erase_block c-2
step="c-2. its own journal"
await_journals "${kept%.mvj}-2.mvj $kept "
fail_unless_same "$state/$kept" "$work/c-killed.mvj"
step="c-2. closing, Discard"
"$close_window" "$win" || fail "close_window could not reach the window"
await_close_question
click_discard
expect_status 0
[ "$(journals)" = "$kept " ] || fail "journals: $(journals)"
fail_unless_same "$state/$kept" "$work/c-killed.mvj"
say "$step: the kept journal stays as it was; this run's own went with Discard"

# --- d. malvix --recover ----------------------------------------------------

step="d. malvix --recover"
rm "$work/c/ZAR.VOI"
XDG_STATE_HOME="$work/state" "$malvix" --recover >"$work/d.out" 2>"$work/d.err"
status=$?
[ "$status" -eq 0 ] || fail "status $status"
grep -qxF "$state/$kept" "$work/d.out" || fail "the journal is not listed: $(cat "$work/d.out")"
grep -qxF "  of $work/c/ZAR.VOI" "$work/d.out" || fail "its input is not named: $(cat "$work/d.out")"
grep -qxF "  input gone: not offered" "$work/d.out" || fail "not said gone: $(cat "$work/d.out")"
fail_unless_same "$state/$kept" "$work/c-killed.mvj"
say "$step: lists $kept of the gone $work/c/ZAR.VOI; nothing deleted"

say "all scenarios passed"
