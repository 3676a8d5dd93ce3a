// Which key stands for which click on the editor's controls: the program is
// worked with the mouse alone, so the window clicks its own buttons for the
// keys of a desktop audio editor. A pure rule over plain values, without
// SDL (the window maps its keys to ControlKey).
#pragma once

#include "host/controls/control_places.hpp"

namespace host {

enum class ControlKey : uint8_t {
  Space,     // Play, or Stop while playing
  Left,      // the back arrow (Shift: a whole window)
  Right,     // the forward arrow (Shift: a whole window)
  PageUp,    // the back arrow with the right button
  PageDown,  // the forward arrow with the right button
  Home,      // the track's first column
  End,       // the track's last column
  ZoomIn,    // + = and the keypad's +
  ZoomOut,   // - and the keypad's -
  Escape,    // Stop while playing
  Follow,    // F: the view follows the sound, or no longer
  Help,      // F1 and ?: the keys in a message box
  Other,
};

struct KeyFacts {
  ControlKey key = ControlKey::Other;
  bool shift = false;
  bool ctrlOrAlt = false;  // Ctrl's keys are the work keeper's, Alt's the program's
  bool editing = false;    // the editor at work: neither its title nor its closing screen
  bool playing = false;    // the player runs (the timer is fast)
};

struct KeyAction {
  enum class Kind : uint8_t {
    ProgramsKey,   // the key goes to the program as it always did
    Click,         // `click` on a control, held while the key is down
    ToggleFollow,  // the view follows the sound, or no longer
    ShowHelp,      // the keys, in a message box
  };
  Kind kind = Kind::ProgramsKey;
  ControlClick click;
};

KeyAction keyAction(const KeyFacts& facts, const ControlPlaces& places);

}  // namespace host
