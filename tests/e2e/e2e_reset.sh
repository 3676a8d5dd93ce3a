#!/usr/bin/env bash
# End to end: a display that answers is never reported as missing, though
# its X server resets between clients. Xvfb is started as X servers run by
# default, resetting whenever its last client leaves, and beside it another
# client connects, has its connection set up and leaves, every millisecond;
# each reset drops the connections still being set up. Each start below
# races with those resets, in the connection malvix makes to check the
# display and in SDL's own.
#
#   e2e_reset.sh path/to/malvix [STARTS]
#
# Each of the STARTS (default 20; CTest runs 30) must reach the title screen
# in its window and end with status 0 at Esc, standard error empty. The
# count of starts that did not is given at the end, with the first one's
# standard error.
#
# Then a slow display: a proxy before the same server (the other client
# gone) that holds the server's first answer on each connection for 1 s.
# Malvix must reach the title screen there too, and end with status 0 at
# Esc.
set -uo pipefail
e2e_name=e2e-reset
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 path/to/malvix [STARTS]" >&2
  exit 2
fi
malvix=$(realpath "$1")
readonly STARTS=${2:-20}

e2e_setup Xvfb xdotool xdpyinfo import convert python3
[ -x "$malvix" ] || fail "no program at $1"

start_resetting_xvfb
say "X server on $DISPLAY, resetting when its last client leaves"
voice="$work/voice"
mkdir -p "$voice"
head -c 8000 /dev/zero | tr '\0' '\125' >"$voice/ZAR.VOI"

# The client: the connection's setup (least significant byte first,
# protocol 11.0), the server's answer, and away.
python3 -c '
import socket, sys, time
while True:
    try:
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(sys.argv[1])
            s.sendall(bytes([ord("l"), 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0]))
            s.recv(8)
    except OSError:
        pass
    time.sleep(0.001)
' "/tmp/.X11-unix/X${DISPLAY#:}" 2>"$work/client.err" &
client_pid=$!
helper_pids+=("$client_pid")

# Starts malvix as start $1, on display $2 (default: the server's own), and
# waits until its window shows or it ends; sets `win` (empty when it ended
# without one).
start_racing() {
  (cd "$voice" && exec env -u MALVIX_MEMORY_KB -u MALVIX_MOUSE -u MALVIX_FULLSCREEN \
    -u MALVIX_CPU "${SANITIZER_ENV[@]}" SDL_AUDIODRIVER=dummy MALVIX_SCALE=1 \
    XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" DISPLAY="${2:-$DISPLAY}" "$malvix" \
    >"$work/$1.out" 2>"$work/$1.err") &
  app_pid=$!
  local deadline=$((SECONDS + TIMEOUT))
  win=""
  while [ -z "$win" ] && kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "start $1: neither a window nor an end within ${TIMEOUT}s"
    win=$(xdotool search --onlyvisible --pid "$app_pid" --name 'Malvix$' 2>/dev/null | head -n 1)
    [ -n "$win" ] || sleep 0.1
  done
}

missed=0
first_miss=""
for i in $(seq 1 "$STARTS"); do
  name="s$i"
  step="start $i of $STARTS"
  start_racing "$name"
  if [ -z "$win" ]; then
    await_exit
    missed=$((missed + 1))
    say "$step: no window; status $status: $(head -c 200 "$work/$name.err" | tr '\n' '|')"
    [ -n "$first_miss" ] || first_miss="$name"
    continue
  fi
  await_screen "$name-title.png" is_title
  key Escape
  expect_status 0
  [ -s "$work/$name.err" ] &&
    fail "standard error is not empty: $(head -c 300 "$work/$name.err" | tr '\n' '|')"
done

if [ "$missed" -gt 0 ]; then
  fail "$missed of $STARTS starts did not reach the window; the first ($first_miss) said: $(head -c 300 "$work/$first_miss.err" | tr '\n' '|')"
fi
say "all $STARTS starts reached the title screen"

step="a slow display"
end_process "$client_pid"  # slowness alone, the resets between clients aside
claim_fake_display
python3 -c '
import socket, sys, threading, time
def pump(source, sink, delay):
    first = True
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if first and delay:
                time.sleep(delay)
            first = False
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
listener = socket.socket(socket.AF_UNIX)
listener.bind(sys.argv[1])
listener.listen(16)
while True:
    client = listener.accept()[0]
    server = socket.socket(socket.AF_UNIX)
    server.connect(sys.argv[2])
    threading.Thread(target=pump, args=(client, server, 0), daemon=True).start()
    threading.Thread(target=pump, args=(server, client, 1), daemon=True).start()
' "$fake_socket" "/tmp/.X11-unix/X${DISPLAY#:}" 2>"$work/proxy.err" &
helper_pids+=($!)
await_fake_socket
start_racing slow "$fake_display"
[ -n "$win" ] || {
  await_exit
  fail "no window on the slow display; status $status: $(head -c 300 "$work/slow.err" | tr '\n' '|')"
}
await_screen slow-title.png is_title
key Escape
expect_status 0
say "$step: the title screen, each connection answered 1 s late"
