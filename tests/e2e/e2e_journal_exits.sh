#!/usr/bin/env bash
# End to end: every way out of Malvix leaves the recovery journal as it
# should, and two Malvix on one file keep a journal each. The real program
# in its window under Xvfb, edited with xdotool (an Erase of bytes 150 to
# 450 of the demo recording), its journals in $work/state/malvix.
#
#   e2e_journal_exits.sh path/to/malvix path/to/close_window ZAR.VOI
#
# Ways out, each after the Erase is in the journal (but the first): what is
# left in the journal folder afterwards, journals (*.mvj) and owner files
# (*.mvj.owner) alike.
#   esc-title      Esc at the title screen, nothing edited: status 0, nothing
#   box-discard    the title box, q at the closing screen, Discard: 0, nothing
#   ctrl-d         the title box, Ctrl+D at the closing screen: 0, nothing
#   box-save       the title box, q, Save: 0, nothing (ZAR-edited.VOI)
#   close-discard  the window closed, Discard: 0, nothing
#   close-save     the window closed, Save: 0, nothing
#   sigterm        SIGTERM: 143, nothing (ZAR-recovered.voi)
#   sighup         SIGHUP: 129, nothing
#   sigkill        SIGKILL: 137, the journal and its owner file, unlocked
#   x-death        the X server ends: 1, nothing (ZAR-recovered.voi)
# A recording of 420,394 bytes edited at 640 KB and killed, started at
# 500 KB: its journal is offered with the memory it needs (-m 595), kept
# as it was, and recovered whole at 640 KB.
# A state folder of another user's (nobody's, mode 0777): the title says
# the edits are not kept and why, and nothing is written into it.
# Two live runs:
#   two  A and B on one ZAR.VOI, each with the Erase: B's title says
#        "also open in Malvix, process A"; two journals. SIGKILL of both
#        keeps both; malvix --recover ZAR.VOI lists both (running, then
#        ended), and of another file none.
#   two-save  A and B each with the Erase: Ctrl+S in A removes A's
#        journal only, B's stays through A's closing and B's SIGKILL.
set -uo pipefail
e2e_name=e2e_journal_exits
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

take_arguments --close-window "$@"
start_editing flock

work=$(realpath "$work")
state="$work/state/malvix"

# The regular files in the journal folder, in byte order, on one line.
state_files() {
  find "$state" -maxdepth 1 -type f -printf '%f\n' 2>/dev/null | LC_ALL=C sort | tr '\n' ' '
}

# Waits until the folder holds $1 journals (*.mvj).
await_journal_count() {
  local deadline=$((SECONDS + TIMEOUT)) n=0
  until n=$(find "$state" -maxdepth 1 -type f -name '*.mvj' 2>/dev/null | wc -l) && [ "$n" -eq "$1" ]; do
    ((SECONDS < deadline)) || fail "$n journals, expected $1: '$(state_files)'"
    sleep 0.05
  done
}

# Run $1 in folder $work/$1 on a fresh ZAR.VOI with a fresh journal folder,
# in the editor; with $2 "erase", the Erase, until the journal holds it.
edited_run() {
  fresh_folder "$1"
  rm -rf "${work:?}/state"
  start_malvix "$1" "$work/$1"
  to_editor "$1"
  [ "${2:-}" = erase ] || return 0
  erase_block "$1"
  step="$1. the journal"
  await_journal_count 1
}

# The ways out, each a function run in the editor after the Erase of
# scenario $1.
out_box_discard() { to_closing_screen "$1" && key q && await_question && click_discard; }
out_ctrl_d() { to_closing_screen "$1" && key ctrl+d; }
out_box_save() { to_closing_screen "$1" && key q && await_question && xdo key --window "$box" Return; }
out_close_discard() { "$close_window" "$win" && await_question && click_discard; }
out_close_save() { "$close_window" "$win" && await_question && xdo key --window "$box" Return; }
out_sigterm() { kill -TERM "$app_pid"; }
out_sighup() { kill -HUP "$app_pid"; }
out_sigkill() { kill -KILL "$app_pid"; }
out_x_death() {
  end_process "$xvfb_pid"
  xvfb_pid=""
}

# way status what-is-left (gone: nothing; kept: the journal and its owner
# file, whose lock no one holds)
exits=(
  "box-discard 0 gone"
  "ctrl-d 0 gone"
  "box-save 0 gone"
  "close-discard 0 gone"
  "close-save 0 gone"
  "sigterm 143 gone"
  "sighup 129 gone"
  "sigkill 137 kept"
  "x-death 1 gone"
)

# --- esc-title: nothing edited ----------------------------------------------

fresh_folder esc-title
rm -rf "${work:?}/state"
start_malvix esc-title "$work/esc-title"
step="esc-title. the owner file while it runs"
[ -n "$(find "$state" -name '*.mvj.owner' 2>/dev/null)" ] || fail "no owner file: '$(state_files)'"
step="esc-title. Esc"
await_screen esc-title-title.png is_title
key Escape
expect_status 0
[ -z "$(state_files)" ] || fail "left: '$(state_files)'"
say "$step: status 0, the folder is empty"

# --- every other way out ----------------------------------------------------

for row in "${exits[@]}"; do
  read -r way want left <<<"$row"
  edited_run "$way" erase
  step="$way. out"
  "out_${way//-/_}" "$way" || fail "could not take the way out"
  step="$way. out"
  expect_status "$want"
  files=$(state_files)
  if [ "$left" = gone ]; then
    [ -z "$files" ] || fail "left: '$files'"
  else
    owner=$(find "$state" -name '*.mvj.owner' | head -n 1)
    [ "$files" = "$(basename "${owner%.owner}") $(basename "$owner") " ] || fail "left: '$files'"
    flock -n "$owner" true || fail "the owner file of a killed run is still locked"
  fi
  say "$step: status $status, left '$files'"
  [ -n "$xvfb_pid" ] || start_xvfb
done

# --- two live runs on one file ----------------------------------------------

# Sets `win` to the window of the second run: the one other than A's
# ($a_win; both titles end in Malvix).
await_second_window() {
  local deadline=$((SECONDS + TIMEOUT))
  until win=$(xdotool search --onlyvisible --name 'Malvix$' | grep -vx "$a_win" | head -n 1) &&
    [ -n "$win" ]; do
    ((SECONDS < deadline)) || fail "no second window within ${TIMEOUT}s"
    sleep 0.1
  done
}

edited_run two erase
a_pid=$app_pid
a_win=$win
start_malvix two-b "$work/two"
step="two-b. the title"
await_second_window
await_title "ZAR.VOI $DASH also open in Malvix, process $a_pid: edits there are kept there $DASH Malvix"
to_editor two-b
erase_block two-b
step="two. both journals"
await_journal_count 2
(cd "$work/two" && env "${SANITIZER_ENV[@]}" XDG_STATE_HOME="$work/state" "$malvix" --recover ZAR.VOI) \
  >"$work/two-live.out" 2>&1 || fail "status $?"
[ "$(grep -c ": still running, its edits are kept there\$" "$work/two-live.out")" -eq 2 ] ||
  fail "not both said running: $(cat "$work/two-live.out")"
kill -KILL "$app_pid" "$a_pid"
expect_status 137
app_pid=$a_pid
expect_status 137
[ "$(find "$state" -name '*.mvj' | wc -l)" -eq 2 ] || fail "after the kills: '$(state_files)'"
step="two. malvix --recover ZAR.VOI"
(cd "$work/two" && env "${SANITIZER_ENV[@]}" XDG_STATE_HOME="$work/state" "$malvix" --recover ZAR.VOI) \
  >"$work/two-recover.out" 2>&1 || fail "status $?"
[ "$(grep -c "^  of $work/two/ZAR.VOI\$" "$work/two-recover.out")" -eq 2 ] ||
  fail "not both listed: $(cat "$work/two-recover.out")"
grep -q ": ended\$" "$work/two-recover.out" || fail "the runs not said ended: $(cat "$work/two-recover.out")"
cp "$original" "$work/two/original.VOI"
(cd "$work/two" && env "${SANITIZER_ENV[@]}" XDG_STATE_HOME="$work/state" "$malvix" --recover original.VOI) \
  >"$work/two-other.out" 2>&1
grep -qx "No recovery journals of $work/two/original.VOI in $state." "$work/two-other.out" ||
  fail "another file's list: $(cat "$work/two-other.out")"
say "$step: both journals kept after the kills, listed for ZAR.VOI only"

# A and B again, each with the Erase: Ctrl+S in A removes A's journal
# only; B's stays through A's closing.
edited_run two-save erase
a_pid=$app_pid
a_win=$win
a_journal=$(find "$state" -name '*.mvj')
start_malvix two-save-b "$work/two-save"
await_second_window
to_editor two-save-b
erase_block two-save-b
await_journal_count 2
b_journal=$(find "$state" -name '*.mvj' ! -path "$a_journal")
step="two-save. Ctrl+S in A"
win=$a_win
key ctrl+s
await_journal_count 1
[ -f "$b_journal" ] || fail "B's journal went: '$(state_files)'"
"$close_window" "$a_win" || fail "close_window could not reach A's window"
b_pid=$app_pid
app_pid=$a_pid
expect_status 0
[ -f "$b_journal" ] || fail "B's journal went with A's closing: '$(state_files)'"
app_pid=$b_pid
kill -KILL "$app_pid"
expect_status 137
[ "$(find "$state" -name '*.mvj')" = "$b_journal" ] || fail "after B's kill: '$(state_files)'"
say "$step: A's save and closing left B's journal; B's kill kept it"

# --- recovery into a smaller memory ------------------------------------------

# Starts run $1 in folder $work/$2 (further arguments: environment) without
# waiting for its window: the question about the journal comes first.
start_asking() {
  local name=$1 dir=$2
  shift 2
  (
    cd "$work/$dir" || exit 1
    exec 2>"$work/$name.err" >"$work/$name.out"
    exec env -u MALVIX_MEMORY_KB -u MALVIX_MOUSE -u MALVIX_FULLSCREEN -u MALVIX_CPU \
      "${SANITIZER_ENV[@]}" SDL_AUDIODRIVER=dummy MALVIX_SCALE=1 XDG_STATE_HOME="$work/state" \
      XDG_DATA_HOME="$work/data" "$@" "$malvix"
  ) &
  app_pid=$!
  step="$name. the question"
  await_box "Malvix: recover unsaved edits"
}

# A recording of 420,394 bytes (all a 640 KB machine loads): the Erase at
# 640 KB, SIGKILL; at 500 KB the journal does not fit. Return (Later, the
# only default) keeps it as it was, and the title says the memory it
# needs; at 640 KB again it is recovered whole, and Ctrl+S saves it all.
for _ in 1 2 3 4 5 6; do cat "$original"; done | head -c 420394 >"$work/long.VOI"
erased_of "$work/long.VOI" "$work/long-erased.VOI"
fresh_folder small "$work/long.VOI"
rm -rf "${work:?}/state"
start_malvix small-1 "$work/small"
to_editor small-1
erase_block small-1
step="small-1. the journal"
await_journal_count 1
kill -KILL "$app_pid"
expect_status 137
journal=$(find "$state" -name '*.mvj')
cp "$journal" "$work/small-killed.mvj"
start_asking small-2 small MALVIX_MEMORY_KB=500
xdo key --window "$box" Return || fail "xdotool could not press Return"
win=$(timeout "$TIMEOUT" xdotool search --sync --onlyvisible --name 'Malvix$' | head -n 1)
step="small-2. the title"
await_title "ZAR.VOI $DASH unsaved edits kept need more memory: start Malvix with -m 595 $DASH Malvix"
grep -q "more than 500 KB of memory holds: start Malvix with -m 595 to recover them" "$work/small-2.err" ||
  fail "standard error: $(cat "$work/small-2.err")"
await_screen small-2-title.png is_title
key Escape
expect_status 0
cmp -s "$journal" "$work/small-killed.mvj" || fail "the journal changed"
say "$step: the journal is kept as it was; -m 595 is said"
start_asking small-3 small
xdo key --window "$box" Return || fail "xdotool could not press Return"
win=$(timeout "$TIMEOUT" xdotool search --sync --onlyvisible --name 'Malvix$' | head -n 1)
to_editor small-3
step="small-3. Ctrl+S"
key ctrl+s
await_line "malvix: saved the recording (420394 bytes) as ZAR-edited.VOI" "$work/small-3.out"
expect_same "$work/small/ZAR-edited.VOI" "$work/long-erased.VOI"
"$close_window" "$win" || fail "close_window could not reach the window"
expect_status 0
say "$step: recovered at 640 KB, all 420394 bytes saved"

# --- a state folder of another user's --------------------------------------

if [ "$(id -u)" -eq 0 ]; then
  fresh_folder refused
  foreign="$work/foreign"
  mkdir -p "$foreign"
  { chown nobody "$foreign" && chmod 0777 "$foreign"; } || fail "could not give $foreign to nobody"
  start_malvix refused "$work/refused" XDG_STATE_HOME="$foreign"
  step="refused. the title"
  await_title "ZAR.VOI $DASH unsaved edits not kept: $foreign: it belongs to another user (user id $(id -u nobody)) $DASH Malvix"
  await_screen refused-title.png is_title
  key Escape
  expect_status 0
  [ -z "$(find "$foreign" -mindepth 1)" ] || fail "written into $foreign: $(find "$foreign" -mindepth 1)"
  say "$step: nothing written into it"
else
  say "refused: skipped (needs root, to give a folder to another user)"
fi

say "all scenarios passed"
