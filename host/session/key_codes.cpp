/*
 * Turns a key press into the bytes the machine's keyboard buffer gets: Ctrl with a letter first,
 * then one code or a 0 and scan code pair by the key's name. Modifiers change nothing else, so
 * Shift+Up gives Up's codes.
 */
#include "host/session/key_codes.hpp"

namespace host {

std::vector<uint8_t> keyCodes(const KeyPress& key) {
  const char c = key.character;
  if (key.name == KeyName::kCharacter && key.mods.ctrl && c >= 'a' && c <= 'z') {
    // Ctrl+A is 1 and Ctrl+Z is 26; Ctrl+c gives 'c' - 'a' + 1 = 3. Ctrl with any other character
    // falls through to nothing.
    return {static_cast<uint8_t>(c - 'a' + 1)};
  }
  switch (key.name) {
    case KeyName::kEscape:
      return {27};
    case KeyName::kReturn:
      return {13};
    case KeyName::kBackspace:
      return {8};
    case KeyName::kTab:
      return {9};
    case KeyName::kUp:
      return {0, 0x48};
    case KeyName::kDown:
      return {0, 0x50};
    case KeyName::kLeft:
      return {0, 0x4B};
    case KeyName::kRight:
      return {0, 0x4D};
    case KeyName::kHome:
      return {0, 0x47};
    case KeyName::kEnd:
      return {0, 0x4F};
    case KeyName::kPageUp:
      return {0, 0x49};
    case KeyName::kPageDown:
      return {0, 0x51};
    case KeyName::kInsert:
      return {0, 0x52};
    case KeyName::kDelete:
      return {0, 0x53};
    case KeyName::kFunction:
      if (key.function >= 1 && key.function <= 10) {
        // F1 is 0x3B and F10 is 0x3B + 9 = 0x44; F11 and F12 follow apart, at 0x85 and 0x86.
        return {0, static_cast<uint8_t>(0x3B + key.function - 1)};
      }
      if (key.function == 11 || key.function == 12) {
        return {0, static_cast<uint8_t>(0x85 + key.function - 11)};
      }
      return {};
    default:
      return {};  // printable keys arrive as text
  }
}

}  // namespace host
