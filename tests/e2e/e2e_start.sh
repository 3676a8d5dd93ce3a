#!/usr/bin/env bash
# End to end: what malvix and voiplay say on standard error when they start
# without what they need: only their own lines. The libraries SDL loads
# write lines of their own there (ALSA about a card it cannot find,
# libwayland-client about XDG_RUNTIME_DIR), which only MALVIX_DEBUG=1 lets
# through. XDG_RUNTIME_DIR is unset throughout, and the sound card is ALSA's
# with an empty configuration (ALSA_CONFIG_PATH), so no card whatever the
# machine has.
#
#   e2e_start.sh path/to/malvix path/to/voiplay path/to/ZAR.VOI
#
# Scenarios, each without and with MALVIX_DEBUG=1:
#   a. malvix in a window (Xvfb) with no sound card: the title screen, Esc,
#      status 0; standard error holds the line about the missing card and
#      nothing else, or with MALVIX_DEBUG=1 ALSA's lines too.
#   b. malvix with no display at all: status 1, the line saying so and
#      nothing else, or with MALVIX_DEBUG=1 libwayland-client's line too.
#   c. voiplay with no sound card: the recording played silently to its
#      end, status 0, the line about the missing card and nothing else, or
#      with MALVIX_DEBUG=1 ALSA's lines too.
#   d. A display that takes the connection and never answers (a socket
#      that accepts and stays silent): malvix ends with status 1 and the one
#      line "malvix: the display :N does not answer".
#   e. The same with edits of a killed run waiting in the recovery journal
#      (an Erase, then SIGKILL): the question about them, which would wait
#      in a box on that display, is never asked; the same line, status 1,
#      and the journal is still there for the next start.
set -uo pipefail
e2e_name=e2e-start
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 3 ]; then
  echo "usage: $0 path/to/malvix path/to/voiplay path/to/ZAR.VOI" >&2
  exit 2
fi
malvix=$(realpath "$1")
voiplay=$(realpath "$2")
original=$(realpath "$3")

e2e_setup Xvfb xdotool xdpyinfo import convert python3
[ -x "$malvix" ] || fail "no program at $1"
[ -x "$voiplay" ] || fail "no program at $2"

unset XDG_RUNTIME_DIR
start_xvfb
say "X server on $DISPLAY"
voice="$work/voice"
mkdir -p "$voice"
head -c 8000 /dev/zero | tr '\0' '\125' >"$voice/ZAR.VOI"
# A quarter of a second.
head -c 500 /dev/zero | tr '\0' '\125' >"$work/short.voi"
: >"$work/alsa.conf"
readonly NO_CARD=(SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$work/alsa.conf")

# Checks standard error $work/$1.err: it holds line $2 (an extended regular
# expression) once; nothing but lines starting with "$3: " unless
# MALVIX_DEBUG is $4=1, and then also a line matching $5, the library's.
expect_lines() {
  local file="$work/$1.err" own=$2 program=$3 debug=$4 chatter=$5 count
  count=$(grep -cxE -- "$own" "$file")
  [ "$count" -eq 1 ] || fail "the line '$own' appears $count times on standard error"
  if [ "$debug" = 1 ]; then
    grep -qE -- "$chatter" "$file" || fail "MALVIX_DEBUG=1, and no line like '$chatter'"
    say "$step: our line, and the library's: $(grep -m 1 -E -- "$chatter" "$file")"
  else
    if grep -v "^$program: " "$file" >"$work/$1.others"; then
      fail "lines not of $program's own: $(head -c 300 "$work/$1.others" | tr '\n' '|')"
    fi
    say "$step: only our line"
  fi
}

readonly ALSA_LINE='^ALSA lib '

for debug in 0 1; do
  name="a$debug"
  start_malvix "$name" "$voice" "${NO_CARD[@]}" MALVIX_DEBUG=$debug
  step="$name. title screen, no sound card, MALVIX_DEBUG=$debug"
  await_screen "$name-title.png" is_title
  key Escape
  expect_status 0
  expect_lines "$name" "malvix: no sound output \(ALSA: .*\); playing silently" malvix "$debug" \
    "$ALSA_LINE"

  name="b$debug"
  step="$name. no display, MALVIX_DEBUG=$debug"
  (cd "$voice" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
    "${SANITIZER_ENV[@]}" "${NO_CARD[@]}" MALVIX_DEBUG=$debug "$malvix" \
    >"$work/$name.out" 2>"$work/$name.err") &
  app_pid=$!
  expect_status 1
  expect_lines "$name" "malvix: no display to open the window on .*" malvix "$debug" \
    '^error: XDG_RUNTIME_DIR is invalid or not set in the environment\.$'

  name="c$debug"
  step="$name. voiplay, no sound card, MALVIX_DEBUG=$debug"
  env -u DISPLAY -u WAYLAND_DISPLAY "${SANITIZER_ENV[@]}" "${NO_CARD[@]}" \
    MALVIX_DEBUG=$debug "$voiplay" "$work/short.voi" >"$work/$name.out" 2>"$work/$name.err" &
  app_pid=$!
  expect_status 0
  expect_lines "$name" "voiplay: no sound output \(ALSA: .*\); playing silently" voiplay "$debug" \
    "$ALSA_LINE"
done

# d. The first display number from :190 up with no server and no socket,
# and a socket there that takes every connection and never answers.
step="d. a display that never answers"
claim_fake_display
python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(8)
held = []
while True:
    held.append(s.accept()[0])
' "$fake_socket" 2>"$work/listener.err" &
helper_pids+=($!)
await_fake_socket
# Starts malvix as scenario $1 in folder $2 on the silent display, and
# checks that it ends with status 1 and the one line.
expect_no_answer() {
  (cd "$2" && exec env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "${SANITIZER_ENV[@]}" \
    SDL_AUDIODRIVER=dummy XDG_STATE_HOME="$work/state" DISPLAY="$fake_display" "$malvix" \
    >"$work/$1.out" 2>"$work/$1.err") &
  app_pid=$!
  expect_status 1
  local expected="malvix: the display $fake_display does not answer"
  [ "$(cat "$work/$1.err")" = "$expected" ] ||
    fail "standard error is '$(head -c 300 "$work/$1.err" | tr '\n' '|')', expected the one line '$expected'"
  say "$step: status 1 and the one line"
}
expect_no_answer d "$voice"

step="e. edits waiting in the journal"
fresh_folder e
start_malvix e "$work/e"
to_editor e
erase_block e
deadline=$((SECONDS + TIMEOUT))
until journal=$(find "$work/state/malvix" -name '*.mvj' 2>/dev/null | head -n 1) && [ -n "$journal" ]; do
  ((SECONDS < deadline)) || fail "no recovery journal within ${TIMEOUT}s"
  sleep 0.1
done
kill -KILL "$app_pid"
expect_status 137
cp "$journal" "$work/journal-before"
step="e. the display never answers, edits waiting"
expect_no_answer e "$work/e"
expect_same "$journal" "$work/journal-before"
say "$step: the journal is kept as it was"

say "all scenarios passed"
