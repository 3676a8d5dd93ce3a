#!/usr/bin/env bash
# End to end: no key, no name and no cut recording loses or hides the
# user's work. The real program in its window under Xvfb, edited with
# xdotool (an Erase of bytes 150 to 450 of the recording); SDL's X11 message
# boxes answered with xdotool too.
#
#   e2e_close.sh path/to/malvix ZAR.VOI
#
# Scenarios:
#   a. The Erase: the title goes from "ZAR.VOI – Malvix" to
#      "*ZAR.VOI – Malvix". The title box's closing screen, then `q`: the
#      program does not end, the question comes; Discard lets the key go on:
#      status 0, nothing written.
#   a2. The same, with Ctrl+D (the keyboard's Discard) at the closing
#      screen: no question, status 0, nothing written.
#   b. The same, with Return at the closing screen: Cancel keeps the screen
#      and the program; `q` asks again, Save writes ZAR-edited.VOI (the
#      erased bytes) and lets the key go on: status 0.
#   c. A second run in a folder where the first run left ZAR-edited.VOI:
#      Ctrl+S writes ZAR-edited-2.VOI and the title says so; Ctrl+Z and
#      Ctrl+S again write this run's ZAR-edited-2.VOI again; the first run's
#      copy is left as it was.
#   d. SIGTERM beside an earlier recovery copy: ZAR-recovered-2.voi holds
#      the edits, the earlier ZAR-recovered.voi is left as it was.
#   e. A recording longer than the memory holds: a message box at the start
#      gives both lengths, the title says "(part)", and Ctrl+S writes
#      ZAR-part-edited.VOI holding the part loaded, erased.
#   f. A save that fails (the name given is in a folder that is not
#      there): Save in the question before the last key shows the failure
#      in a message box and holds the key; the closing screen stays; Discard then ends.
set -uo pipefail
e2e_name=e2e_close
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

take_arguments "$@"
start_editing

# Starts run $1 in folder $work/$2 (further arguments: environment) and
# brings it to the editor.
open_editor() {
  local name=$1 dir=$2
  shift 2
  start_malvix "$name" "$work/$dir" "$@"
  to_editor "$name"
}


# The key $2 at the closing screen of scenario $1: the question comes and
# the program is still running.
stray_key() {
  step="$1. $2 at the closing screen"
  key "$2"
  await_question
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
}

# --- a. the title; a stray key, then Discard -----------------------------------

fresh_folder a
open_editor a a
step="a. before the Erase"
await_title "ZAR.VOI $DASH Malvix"
erase_block a
step="a. after the Erase"
await_title "*ZAR.VOI $DASH Malvix"
to_closing_screen a
stray_key a q
step="a. Discard"
click_discard
expect_status 0
[ -z "$(others_in "$work/a")" ] || fail "files were written: $(others_in "$work/a")"
say "$step: the key went on, status 0, nothing written"

# --- a2. Ctrl+D discards -----------------------------------------------------------

fresh_folder a2
open_editor a2 a2
erase_block a2
to_closing_screen a2
step="a2. Ctrl+D at the closing screen"
key ctrl+d
expect_status 0
[ -z "$(others_in "$work/a2")" ] || fail "files were written: $(others_in "$work/a2")"
say "$step: no question, status 0, nothing written"

# --- b. a stray key: Cancel, then Save ---------------------------------------------

fresh_folder b
open_editor b b
erase_block b
to_closing_screen b
stray_key b Return
step="b. Cancel"
xdo key --window "$box" Escape || fail "xdotool could not press Escape"
await_box_gone "Malvix: unsaved edits"
await_screen b-still-closing.png is_closing
[ -z "$(others_in "$work/b")" ] || fail "files were written: $(others_in "$work/b")"
stray_key b q
step="b. Save"
xdo key --window "$box" Return || fail "xdotool could not press Return"
expect_status 0
expect_same "$work/b/ZAR-edited.VOI" "$erased"
await_line "malvix: saved the recording ($(stat -c %s "$original") bytes) as ZAR-edited.VOI" "$work/b.out"
say "$step: ZAR-edited.VOI holds the erased recording, the key went on, status 0"

# --- c. a second run keeps the first run's copy ---------------------------------

fresh_folder c
open_editor c c
erase_block c
await_title "*ZAR.VOI $DASH Malvix"
step="c. the first run's Ctrl+S"
key ctrl+s
# The "*" goes once the copy is written, and the title names it.
await_title "ZAR.VOI $DASH saved as $work/c/ZAR-edited.VOI $DASH Malvix"
expect_same "$work/c/ZAR-edited.VOI" "$erased"
# Saved: the closing screen ends on any key, as the program alone does.
to_closing_screen c
key q
expect_status 0
open_editor c2 c
erase_block c2
step="c2. the second run's Ctrl+S"
key ctrl+s
await_title "ZAR.VOI $DASH saved as $work/c/ZAR-edited-2.VOI $DASH Malvix"
await_line "malvix: saved the recording ($(stat -c %s "$original") bytes) as ZAR-edited-2.VOI" "$work/c2.out"
expect_same "$work/c/ZAR-edited-2.VOI" "$erased"
step="c2. Ctrl+Z, Ctrl+S"
key ctrl+z
await_screen c2-undone.png wave_in_block whole
await_title "*ZAR.VOI $DASH Undid Erase $DASH Malvix"
key ctrl+s
await_title "ZAR.VOI $DASH saved as $work/c/ZAR-edited-2.VOI $DASH Malvix"
await_line "malvix: saved the recording ($(stat -c %s "$original") bytes) as ZAR-edited-2.VOI" "$work/c2.out"
expect_same "$work/c/ZAR-edited-2.VOI" "$original"
expect_same "$work/c/ZAR-edited.VOI" "$erased"
to_closing_screen c2
key q
expect_status 0
[ "$(others_in "$work/c")" = "ZAR-edited-2.VOI ZAR-edited.VOI " ] || fail "files: $(others_in "$work/c")"
say "$step: the first run's copy kept, this run's written twice"

# --- d. a recovery copy beside an earlier one --------------------------------------

fresh_folder d
cp "$original" "$work/d/ZAR-recovered.voi"
open_editor d d
erase_block d
step="d. SIGTERM"
kill -TERM "$app_pid"
expect_status 143
expect_same "$work/d/ZAR-recovered-2.voi" "$erased"
expect_same "$work/d/ZAR-recovered.voi" "$original"
grep -qF "the unsaved edits were saved as ZAR-recovered-2.voi" "$work/d.err" ||
  fail "standard error does not say so: $(head -c 300 "$work/d.err")"
say "$step: ZAR-recovered-2.voi holds the edits, the earlier copy kept"

# --- e. a recording longer than the memory holds -----------------------------------

# Twelve times the demo: some 890 KB, more than 640 KiB can hold.
long="$work/long.VOI"
for _ in $(seq 12); do cat "$original"; done >"$long"
fresh_folder e "$long"
start_malvix e "$work/e"
step="e. title screen"
await_screen e-title.png is_title
key Return
step="e. the message at the start"
await_box "Malvix: only a part is loaded"
loaded=$(sed -n 's/.*holds only its first \([0-9]*\) bytes.*/\1/p' "$work/e.err")
[ -n "$loaded" ] || fail "standard error does not give the length loaded: $(head -c 300 "$work/e.err")"
((loaded < $(stat -c %s "$long"))) || fail "all $loaded bytes were loaded"
xdo key --window "$box" Return || fail "xdotool could not press Return"
await_box_gone "Malvix: only a part is loaded"
step="e. editor screen"
await_screen e-editor.png is_editor
await_title "ZAR.VOI (part) $DASH Malvix"
erase_block e
await_title "*ZAR.VOI (part) $DASH Malvix"
step="e. Ctrl+S"
key ctrl+s
await_title "ZAR.VOI (part) $DASH saved as $work/e/ZAR-part-edited.VOI $DASH Malvix"
head -c "$loaded" "$long" >"$work/part.VOI"
erased_of "$work/part.VOI" "$work/part-erased.VOI"
expect_same "$work/e/ZAR-part-edited.VOI" "$work/part-erased.VOI"
to_closing_screen e
key q
expect_status 0
say "$step: ZAR-part-edited.VOI holds the $loaded bytes loaded, erased"

# --- f. a save that fails holds the key ------------------------------------------

fresh_folder f
# The copy's folder is not there, nor can Malvix's data folder be made
# (under a file): nothing is written.
: >"$work/f-blocked"
open_editor f f MALVIX_SAVE_AS=nowhere/taken.voi XDG_DATA_HOME="$work/f-blocked/data"
erase_block f
to_closing_screen f
stray_key f q
step="f. Save"
xdo key --window "$box" Return || fail "xdotool could not press Return"
await_box "Malvix: not saved"
# Standard output said so before the box came.
grep -q "^malvix: could not save the recording as nowhere/taken.voi: ." "$work/f.out" ||
  fail "standard output: $(head -c 300 "$work/f.out")"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
xdo key --window "$box" Return || fail "xdotool could not press Return"
await_box_gone "Malvix: not saved"
await_screen f-still-closing.png is_closing
[ -z "$(others_in "$work/f")" ] || fail "files: $(others_in "$work/f")"
stray_key f q
step="f. Discard"
click_discard
expect_status 0
say "$step: the failure shown, the key held, the screen kept; Discard ends"

say "all scenarios passed"
