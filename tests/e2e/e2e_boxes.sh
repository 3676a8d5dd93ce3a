#!/usr/bin/env bash
# End to end: no message box outlives the editor. The real program under
# Xvfb with each of its boxes up, then SIGTERM, SIGINT, SIGHUP or SIGKILL:
# afterwards neither the box's window nor any process of the run is left,
# and the run ends as the signal ends it (status 128 + N).
#
#   e2e_boxes.sh path/to/malvix ZAR.VOI
#
# The boxes:
#   question  the start's question about the edits a killed run left, asked
#             before the window opens;
#   keys      the keys' box (F1) in the editor, the window's loop running;
#   failure   "Malvix: not saved", Ctrl+S past a file-size limit;
#   stopped   "Malvix: stopped" after an abnormal end (no ZAR.VOI), shown
#             once the window has gone.
# Every process of a run carries a mark in its environment, the box's own
# process too, so that what is left of a run is found by that mark alone.
set -uo pipefail
e2e_name=e2e_boxes
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

take_arguments "$@"
start_editing

readonly MARK="MALVIX_E2E_BOXES=$$"

# The processes that carry this script's mark, one line.
marked_processes() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "$MARK" && printf '%s ' "$pid"
  done
  return 0
}

# Waits until no process of a run is left.
await_no_process() {
  local deadline=$((SECONDS + TIMEOUT)) left
  until left=$(marked_processes) && [ -z "$left" ]; do
    ((SECONDS < deadline)) || fail "processes left: $left ($(ps -o pid=,args= -p "${left// /,}" | tr '\n' '|'))"
    sleep 0.1
  done
}

# --- a killed run's journal, for the question ---------------------------------

fresh_folder question
start_malvix question-first "$work/question"
to_editor question-first
erase_block question-first
step="question-first. the journal"
deadline=$((SECONDS + TIMEOUT))
until [ -n "$(find "$work/state/malvix" -maxdepth 1 -name '*.mvj' 2>/dev/null)" ]; do
  ((SECONDS < deadline)) || fail "no journal within ${TIMEOUT}s"
  sleep 0.05
done
kill -KILL "$app_pid"
expect_status 137
say "$step: kept, the run killed"

# --- each box up ---------------------------------------------------------------

# Starts run $2 with box $1 up; sets `title` to the box's title.
with_box_up() {
  local which=$1 name=$2
  case "$which" in
    question)
      title="Malvix: recover unsaved edits"
      (
        cd "$work/question" || exit 1
        exec 2>"$work/$name.err"
        exec env -u MALVIX_MEMORY_KB -u MALVIX_MOUSE -u MALVIX_FULLSCREEN -u MALVIX_CPU \
          "${SANITIZER_ENV[@]}" "$MARK" SDL_AUDIODRIVER=dummy MALVIX_SCALE=1 \
          XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" "$malvix" >"$work/$name.out"
      ) &
      app_pid=$!
      step="$name. the question"
      await_box "$title"
      ;;
    keys)
      title="Malvix: keys"
      fresh_folder "$name"
      start_malvix "$name" "$work/$name" "$MARK"
      to_editor "$name"
      step="$name. F1"
      key F1
      await_box "$title"
      ;;
    failure)
      title="Malvix: not saved"
      fresh_folder "$name"
      start_malvix --limit "-f 50" "$name" "$work/$name" "$MARK" MALVIX_SAVE_AS=-
      to_editor "$name"
      step="$name. Ctrl+S past the file-size limit"
      key ctrl+s
      await_box "$title"
      ;;
    stopped)
      title="Malvix: stopped"
      mkdir -p "$work/$name"
      start_malvix "$name" "$work/$name" "$MARK"
      step="$name. title screen"
      await_screen "$name-title.png" is_title
      key Return
      step="$name. without ZAR.VOI"
      await_box "$title" after-the-window
      ;;
  esac
}

# box  signal  status
cases="
question TERM 143
question INT  130
question HUP  129
question KILL 137
keys     TERM 143
keys     INT  130
keys     HUP  129
keys     KILL 137
failure  TERM 143
failure  INT  130
failure  HUP  129
failure  KILL 137
stopped  TERM 143
stopped  INT  130
stopped  HUP  129
stopped  KILL 137
"
while read -r which signal expected; do
  [ -n "$which" ] || continue
  name="$which-$signal"
  with_box_up "$which" "$name"
  step="$name. SIG$signal with the box up"
  kill -"$signal" "$app_pid"
  expect_status "$expected"
  await_box_gone "$title"
  await_no_process
  say "$step: status $expected, no box and no process left"
done <<<"$cases"

say "all scenarios passed"
