/*
 * Names an edit by checking in a fixed order: first a change in length, then an unchanged
 * recording (naming the moved mark), then moved marks, then whether every changed byte became
 * 0xFF.
 */
#include "host/edit/edit_name.hpp"

#include <cstddef>
#include <vector>

namespace host {
namespace {

const char* const kMarkNames[pc::EditorState::kMarks] = {"Start", "Stop",    "1 Begin",
                                                         "1 End", "2 Begin", "2 End"};

// Whether every byte that differs between `before` and `after` (of one
// length) is silence in `after`.
bool changedToSilence(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Indexes before by after's positions; editName calls this only when the two sizes are equal.
    if (before[i] != after[i] && after[i] != 0xFF) return false;
  }
  return true;
}

std::string markName(const pc::EditorState& before, const pc::EditorState& after) {
  int moved = -1;
  for (int i = 0; i < pc::EditorState::kMarks; ++i) {
    if (before.marks[i] == after.marks[i]) continue;
    // A second moved mark returns the plural at once; when no mark moved at all, the name is also
    // "marks".
    if (moved >= 0) return "marks";
    moved = i;
  }
  return moved < 0 ? "marks" : std::string(kMarkNames[moved]) + " mark";
}

}  // namespace

std::string editName(const pc::EditorState& before, const pc::EditorState& after) {
  static const std::vector<uint8_t> kNone;
  const std::vector<uint8_t>& was = before.recording ? *before.recording : kNone;
  const std::vector<uint8_t>& is = after.recording ? *after.recording : kNone;
  if (is.size() < was.size()) return "Delete";
  if (is.size() > was.size()) return "Copy";
  if (before.recording == after.recording || was == is) return markName(before, after);
  if (before.marks != after.marks) return "Move";
  return changedToSilence(was, is) ? "Erase" : "Reverse";
}

}  // namespace host
