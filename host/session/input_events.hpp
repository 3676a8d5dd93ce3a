// The window's input as plain values, without any library's types: what
// the person at the window did, as the session takes it. The window's
// translator (host/sdl/input_translation.hpp) makes them from its events;
// the tests make them by hand.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace host {

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// A key by what it is. A key with a character of its own is kCharacter,
// whatever the modifiers: its unshifted character (a letter in lower case,
// ' ' for Space; the keypad's + and - as '+' and '-').
enum class KeyName : uint8_t {
  kOther,
  kCharacter,
  kEscape,
  kReturn,  // the keypad's Enter too
  kBackspace,
  kTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kPause,
  kFunction,  // F1 to F12, by `function`
};

struct KeyPress {
  KeyName name = KeyName::kOther;
  char character = 0;  // kCharacter: printable ASCII
  int function = 0;    // kFunction: 1 to 12
  Modifiers mods;
  int physical = 0;          // the key on the keyboard, to pair it with its release
  bool repeat = false;       // the key's own repeat while held
  bool textFollows = false;  // its text comes after it as TextTyped
};

struct KeyReleased {
  int physical = 0;
};

// Text typed, UTF-8, after the key that typed it.
struct TextTyped {
  std::string text;
};

// The pointer on the 640 x 350 screen (window coordinates already mapped,
// a place off the picture to its nearest edge).
struct PointerMoved {
  int x = 0;
  int y = 0;
};

// A mouse button pressed or released, at a place on the screen; a press on
// the bars around the picture is `onPicture` false.
struct ButtonChanged {
  uint16_t button = 0;  // the mouse driver's bit: 1 left, 2 right, 4 middle
  bool pressed = false;
  bool onPicture = true;
  int x = 0;
  int y = 0;
};

// Notches of the wheel, counted positive forward (towards the user, or to
// the right), Ctrl held or not.
struct WheelTurned {
  int notches = 0;
  bool ctrl = false;
};

// The window is to close (its close button, the window manager).
struct CloseAsked {};

// A termination signal was noted.
struct SignalNoted {
  int signal = 0;
};

// A file dropped on the window, by its path.
struct FileDropped {
  std::string path;
};

using InputEvent = std::variant<KeyPress, KeyReleased, TextTyped, PointerMoved, ButtonChanged,
                                WheelTurned, CloseAsked, SignalNoted, FileDropped>;

}  // namespace host
