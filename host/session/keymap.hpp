// The keymap: one table from a key, its modifiers, the screen and whether
// the editor plays to what the window does with it. The session carries
// the command out; the F1 box is made from the same table, and the key
// tables of the README and of malvix(1) are held equal to it by a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/controls/key_clicks.hpp"
#include "host/session/input_events.hpp"

namespace host {

// Which of the program's screens the editor is on: its title screen
// before the editor's first pass, the editor at work, or its closing
// screen.
enum class Screen : uint8_t { kTitle, kEditor, kClosing };

struct KeyCommand {
  enum class Kind : uint8_t {
    kProgramsKey,   // the key goes to the program as it always did
    kFullScreen,    // Alt+Enter: full screen, or the window back
    kBreak,         // Ctrl+Break: the program's Ctrl-Break
    kSave,          // Ctrl+S: a copy of the recording
    kSaveAs,        // Ctrl+Shift+S: a copy under a name chosen in the file chooser
    kOpen,          // Ctrl+O: another recording, chosen in the file chooser
    kUndo,          // Ctrl+Z
    kRedo,          // Ctrl+Y, Ctrl+Shift+Z
    kNothing,       // ours, with nothing to do: undo or redo after the editor ended
    kDiscard,       // Ctrl+D at the closing screen: the edits dropped, the
                    // key goes on to the program, which ends
    kClick,         // `control` clicked, held while the key is down
    kToggleFollow,  // the view follows the sound, or no longer
    kShowHelp,      // the keys, in a message box
  };
  Kind kind = Kind::kProgramsKey;
  Control control = Control::kPlay;  // for kClick
  friend bool operator==(const KeyCommand&, const KeyCommand&) = default;
};

// What `key` does on `screen`. The editor's controls answer only while
// the editor is at work, and never with Ctrl or Alt; the work's keys
// (Ctrl+S, Ctrl+Shift+S, Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z) once the editor has started,
// never with Alt; at the program's closing screen there is no state to
// put back, and Ctrl+D is the keyboard's Discard (the question's box has
// keys for Save and Cancel only). Every other key is the program's.
KeyCommand keyCommand(const KeyPress& key, Screen screen, bool playing);

// A line of the keys' help: the keys as the user reads them, and what they
// do.
struct KeyHelp {
  std::string keys;
  std::string does;
};
// The keys that click the editor's controls (and F, F1), in the order the
// help gives them; the wheel's line last.
std::vector<KeyHelp> controlKeysHelp();
// The keys of the work and the window, in order.
std::vector<KeyHelp> workKeysHelp();
// The widest key set beside what it does in the F1 box; a longer one
// stands on a line of its own, what it does on the next.
inline constexpr std::size_t kHelpKeysWidth = 12;
// `lines` as two columns aligned with spaces: each key padded to
// kHelpKeysWidth and two spaces, what it does after; one line each.
std::string keyColumns(const std::vector<KeyHelp>& lines);
// The F1 box's text: the whole workflow in the editor's own words (pick a
// position, give it to a mark, make a block, its operations, play, zoom,
// scroll, save, undo, quit), then the keys from both lists in columns, and
// where the guide (`guide`, its path) is.
std::string keysHelpText(std::string_view guide);

}  // namespace host
