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
# A state folder of another user's (nobody's, mode 0777): the title says
# the edits are not kept and why, and nothing is written into it.
# Two live runs:
#   two  A and B on one ZAR.VOI, each with the Erase: B's title says
#        "also open in Malvix, process A"; two journals. SIGKILL of both
#        keeps both; malvix --recover ZAR.VOI lists both, and of another
#        file none.
set -uo pipefail
e2e_name=e2e_journal_exits
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 3 ]; then
  echo "usage: $0 path/to/malvix path/to/close_window ZAR.VOI" >&2
  exit 2
fi
malvix=$(realpath "$1")
close_window=$(realpath "$2")
demo=$(realpath "$3")

e2e_setup Xvfb xdotool xdpyinfo xwininfo import convert cmp flock
start_xvfb
say "X server on $DISPLAY"

work=$(realpath "$work")
state="$work/state/malvix"
readonly DASH=$'\u2013'
original="$work/original.VOI"
cp "$demo" "$original"
erased="$work/erased.VOI"
erased_of "$original" "$erased"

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

edited_run two erase
a_pid=$app_pid
a_win=$win
start_malvix two-b "$work/two"
step="two-b. the title"
# The window of B: the one other than A's (both titles end in Malvix).
deadline=$((SECONDS + TIMEOUT))
until win=$(xdotool search --onlyvisible --name 'Malvix$' | grep -vx "$a_win" | head -n 1) &&
  [ -n "$win" ]; do
  ((SECONDS < deadline)) || fail "no second window within ${TIMEOUT}s"
  sleep 0.1
done
await_title "ZAR.VOI $DASH also open in Malvix, process $a_pid: edits there are kept there $DASH Malvix"
to_editor two-b
erase_block two-b
step="two. both journals"
await_journal_count 2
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
