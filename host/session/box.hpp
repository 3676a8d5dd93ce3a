// A message box as plain values: what it says, its buttons, and how it
// ended. The session asks for boxes through its user interface
// (host/session/user_interface.hpp); the window shows them (host/sdl/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class BoxKind : uint8_t { kInformation, kWarning, kError };

// Return and Escape each choose at most one button.
struct BoxButton {
  std::string label;
  bool returnKey = false;
  bool escapeKey = false;
};

struct Box {
  BoxKind kind = BoxKind::kInformation;
  std::string title;
  std::string text;
  std::vector<BoxButton> buttons;  // left to right; none: OK alone
};

enum class BoxEnd : uint8_t {
  kAnswered,        // `button` holds the answer
  kClosedBySignal,  // closed for a termination signal
  kFailed,          // could not be shown: `error` says why
};

struct BoxAnswer {
  BoxEnd end = BoxEnd::kFailed;
  std::size_t button = 0;  // the button chosen, an index into Box::buttons
  std::string error;
};

}  // namespace host
