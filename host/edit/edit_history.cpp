/*
 * Keeps the undo history as parallel deques of states and names under one mutex. changed() appends
 * after present_, undo() and redo() only adjust the pending steps_ count, and toRestore() turns
 * that count into a new present_ when the editor next asks. unsaved_ is recomputed whenever
 * present_ or saved_ moves.
 */
#include "host/edit/edit_history.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "host/edit/edit_name.hpp"

namespace host {

void EditHistory::changed(const pc::EditorState& state) {
  std::lock_guard guard(lock_);
  // The first state's recording becomes the saved baseline, so a run with no edits reports nothing
  // unsaved.
  if (states_.empty()) saved_ = state.recording;  // the recording as the editor started
  // A change after an undo leaves the undone states behind for good.
  keepAfterPresent(state, states_.empty() ? "" : editName(states_[present_], state));
  present_ = states_.size() - 1;
  dropOldest();
  updateUnsaved();
}

std::optional<pc::EditorState> EditHistory::toRestore() {
  std::lock_guard guard(lock_);
  if (steps_ == 0) return std::nullopt;
  const std::size_t to = target();
  steps_ = 0;
  // steps_ is cleared before this check, so a target that comes back equal to present_ (for
  // example, clamped there) restores nothing.
  if (to == present_) return std::nullopt;
  present_ = to;
  updateUnsaved();
  return states_[present_];
}

bool EditHistory::started() const {
  std::lock_guard guard(lock_);
  return !states_.empty();
}

bool EditHistory::undo(std::string* name) {
  std::lock_guard guard(lock_);
  if (states_.empty() || target() == 0) return false;
  // Undo takes the name of the state it leaves, names_[target()] before the step, because each
  // name belongs to the edit that led to its state. Redo reads the name after stepping, from the
  // state it reaches.
  if (name) *name = names_[target()];
  --steps_;
  return true;
}

bool EditHistory::redo(std::string* name) {
  std::lock_guard guard(lock_);
  if (states_.empty() || target() + 1 >= states_.size()) return false;
  ++steps_;
  if (name) *name = names_[target()];
  return true;
}

void EditHistory::putBack(const pc::EditorState& state) {
  std::lock_guard guard(lock_);
  if (states_.empty()) return;
  keepAfterPresent(state, kRecoveredName);
  steps_ = 1;
}

std::optional<pc::EditorState> EditHistory::current() const {
  std::lock_guard guard(lock_);
  if (states_.empty()) return std::nullopt;
  return states_[present_];
}

bool EditHistory::unsaved() const {
  std::lock_guard guard(lock_);
  return unsaved_;
}

void EditHistory::saved(std::shared_ptr<const std::vector<uint8_t>> recording) {
  std::lock_guard guard(lock_);
  saved_ = std::move(recording);
  if (!states_.empty()) updateUnsaved();
}

std::size_t EditHistory::levels() const {
  std::lock_guard guard(lock_);
  return states_.size();
}

std::size_t EditHistory::undoable() const {
  std::lock_guard guard(lock_);
  return states_.empty() ? 0 : target();
}

std::size_t EditHistory::target() const {
  const long to = static_cast<long>(present_) + steps_;
  // Clamped to 0..size-1: present_ 2 with steps_ -5 gives 0.
  return static_cast<std::size_t>(std::clamp(to, 0L, static_cast<long>(states_.size()) - 1));
}

void EditHistory::dropOldest() {
  const auto bytes = [this] {
    std::unordered_set<const std::vector<uint8_t>*> seen;
    std::size_t total = 0;
    for (const pc::EditorState& s : states_) {
      if (s.recording && seen.insert(s.recording.get()).second) total += s.recording->size();
    }
    return total;
  };
  // Dropping stops at present_ 0, so the present state survives even when it alone exceeds
  // byteLimit_.
  while (present_ > 0 && (states_.size() > kMaxLevels || bytes() > byteLimit_)) {
    states_.pop_front();
    names_.pop_front();
    --present_;
  }
}

void EditHistory::keepAfterPresent(const pc::EditorState& state, std::string name) {
  if (!states_.empty()) {
    const auto after = static_cast<std::ptrdiff_t>(present_) + 1;
    states_.erase(states_.begin() + after, states_.end());
    names_.erase(names_.begin() + after, names_.end());
  }
  states_.push_back(state);
  names_.push_back(std::move(name));
}

void EditHistory::updateUnsaved() {
  const auto& now = states_[present_].recording;
  // The same pointer or equal contents count as saved; two nulls count as saved, and one null as
  // unsaved.
  unsaved_ = !(now == saved_ || (now && saved_ && *now == *saved_));
}

}  // namespace host
