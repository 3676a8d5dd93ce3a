// What the editor did between two of its states, named as its own controls
// name it, for undo and redo to say what they take back or bring again.
#pragma once

#include <string>

#include "platform/host_port.hpp"

namespace host {

// The name of the edit that took the editor from `before` to `after`,
// read from what changed, as each of the program's operations changes it:
// a shorter recording "Delete", a longer one "Copy"; the same length with
// marks moved "Move" (a Move clears its block's marks); the same length
// and marks, the changed bytes all silence (0xFF) "Erase", else "Reverse";
// the recording unchanged, one mark given a place "Start mark", "Stop
// mark", "1 Begin mark", "1 End mark", "2 Begin mark", "2 End mark", more
// than one "marks".
std::string editName(const pc::EditorState& before, const pc::EditorState& after);

// The name of a recovered state put back whole.
inline constexpr const char* kRecoveredName = "Recover";

}  // namespace host
