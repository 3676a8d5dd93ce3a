#!/usr/bin/env bash
# End to end: Save As (Ctrl+Shift+S) in the real program's window under Xvfb
# with a window manager (openbox), after an Erase of bytes 150 to 450 of the
# demo recording, through each way the file chooser has.
#
#   e2e_save_as.sh path/to/malvix path/to/voi2wav path/to/fake_file_chooser ZAR.VOI
#
# Scenarios:
#   a. zenity's GTK chooser (no session bus reachable), driven with xdotool:
#      it proposes ZAR-edited.VOI; a name typed over it ("take two.wav")
#      and Return write that file, byte for byte voi2wav's rendering of the
#      erased recording; standard output and the title (_NET_WM_NAME) name
#      it. Ctrl+Z, then Ctrl+S writes the same name again, now the
#      recording as loaded.
#   b. The desktop portal: a FileChooser service of the test's own on a
#      private session bus (dbus-daemon) answers take.flac: the file is a
#      FLAC, and the portal was asked SaveFile with the window as parent.
#   c. No chooser (no bus, zenity not on PATH): the one line, on standard
#      error and in a box; nothing is written; SIGTERM ends the program with
#      the box up.
set -uo pipefail
e2e_name=e2e_save_as
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if [ $# -ne 4 ]; then
  echo "usage: $0 path/to/malvix path/to/voi2wav path/to/fake_file_chooser ZAR.VOI" >&2
  exit 2
fi
malvix=$(realpath "$1")
voi2wav=$(realpath "$2")
fake_portal=$(realpath "$3")
demo=$(realpath "$4")

e2e_setup Xvfb xdotool xdpyinfo xwininfo xprop import convert cmp zenity openbox dbus-daemon
start_desktop_without_bus
original="$work/original.VOI"
erased="$work/erased.VOI"
cp "$demo" "$original"
erased_of "$original" "$erased"

# Starts scenario $1 in a fresh folder (further arguments: environment),
# brings it to the editor and erases the block.
edit_in() {
  local name=$1
  shift
  fresh_folder "$name"
  start_malvix "$name" "$work/$name" "$@"
  to_editor "$name"
  erase_block "$name"
  await_title "*ZAR.VOI $DASH Malvix"
}

# Ends the program after a save: nothing unsaved, so SIGTERM writes no
# recovery copy.
close_saved() {
  kill -TERM "$app_pid"
  expect_status 143
}

# --- a. zenity ----------------------------------------------------------------------

edit_in a
step="a. Ctrl+Shift+S"
key ctrl+shift+s
await_dialog "Save the recording as"
# The name field holds the proposal, selected; what is typed replaces it.
xdo key ctrl+a
xdo type --delay 20 "take two.wav"
xdo key Return
chosen="$work/a/take two.wav"
await_line_like "malvix: saved the recording \([0-9]+ bytes\) as $work/a/take two\.wav$" "$work/a.out"
await_title "ZAR.VOI $DASH saved as $chosen $DASH Malvix"
"$voi2wav" "$erased" "$work/erased.wav" || fail "voi2wav failed"
expect_same "$chosen" "$work/erased.wav"
[ "$(others_in "$work/a")" = "take two.wav " ] || fail "files written: $(others_in "$work/a")"
say "$step: take two.wav is voi2wav's rendering of the erased recording"

step="a. Ctrl+Z, Ctrl+S"
key ctrl+z
await_title "*ZAR.VOI $DASH Malvix"
key ctrl+s
await_title "ZAR.VOI $DASH saved as $chosen $DASH Malvix"
"$voi2wav" "$original" "$work/original.wav" || fail "voi2wav failed"
expect_same "$chosen" "$work/original.wav"
[ "$(others_in "$work/a")" = "take two.wav " ] || fail "files written: $(others_in "$work/a")"
close_saved
say "$step: Ctrl+S wrote take two.wav again"

# --- b. the desktop portal -----------------------------------------------------------

step="b. private bus"
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=$work/bus</listen>
<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*"/>
<allow receive_sender="*"/><allow own="*"/><allow user="*"/></policy></busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address >"$work/bus.address" 2>"$work/bus.err" &
helper_pids+=($!)
deadline=$((SECONDS + TIMEOUT))
until [ -s "$work/bus.address" ]; do
  ((SECONDS < deadline)) || fail "dbus-daemon gave no address: $(cat "$work/bus.err")"
  sleep 0.1
done
bus=$(head -n 1 "$work/bus.address")
mkdir -p "$work/b"
DBUS_SESSION_BUS_ADDRESS=$bus "$fake_portal" "uri=file://$work/b/take.flac" >"$work/portal.out" 2>"$work/portal.err" &
helper_pids+=($!)
until grep -qx ready "$work/portal.out"; do
  ((SECONDS < deadline)) || fail "the portal did not start: $(cat "$work/portal.err")"
  sleep 0.1
done

edit_in b DBUS_SESSION_BUS_ADDRESS="$bus"
step="b. Ctrl+Shift+S"
key ctrl+shift+s
await_line_like "malvix: saved the recording \([0-9]+ bytes\) as $work/b/take\.flac$" "$work/b.out"
await_title "ZAR.VOI $DASH saved as $work/b/take.flac $DASH Malvix"
[ "$(head -c 4 "$work/b/take.flac")" = "fLaC" ] || fail "take.flac is no FLAC file"
grep -qx "method SaveFile" "$work/portal.out" || fail "the portal was not asked SaveFile"
grep -qx "parent x11:$(printf '%x' "$win")" "$work/portal.out" ||
  fail "the portal's parent is not the window ($(printf '%x' "$win")): $(grep parent "$work/portal.out")"
grep -qx "current_name ZAR-edited.VOI" "$work/portal.out" ||
  fail "the portal was not proposed ZAR-edited.VOI: $(grep current_name "$work/portal.out")"
close_saved
say "$step: take.flac through the portal, over the window"

# --- c. no chooser -------------------------------------------------------------------

mkdir -p "$work/empty"
edit_in c PATH="$work/empty"
step="c. Ctrl+Shift+S"
key ctrl+shift+s
await_box "Malvix: no file chooser"
line="malvix: no file chooser here (no session bus, zenity not installed): give the name with -o NAME"
grep -qxF "$line" "$work/c.err" || fail "standard error: $(cat "$work/c.err")"
[ -z "$(others_in "$work/c")" ] || fail "files were written: $(others_in "$work/c")"
kill -TERM "$app_pid"
expect_status 143
await_box_gone "Malvix: no file chooser"
say "$step: the line, in a box and on standard error; nothing written"

say "passed"
