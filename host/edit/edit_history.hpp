// What the host keeps of the editor's work, outside the virtual PC's
// memory: every state the editor has been in (its recording and marks),
// for undo and redo, and which recording was last saved, for the question
// whether there are unsaved edits.
//
// The editor tells it of each change at the top of a pass, on the program's
// thread (pc::StateKeeper); the window asks for undo and redo, saves and
// asks about unsaved edits on its own. An undo or redo is put back at the
// editor's next pass, after any change that pass tells: so an undo asked
// for while an operation is under way undoes that operation.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_port.hpp"

namespace host {

class EditHistory : public pc::StateKeeper {
 public:
  // The states kept hold at most this many bytes of recording together (a
  // recording shared by several states counted once), and there are at
  // most kMaxLevels of them; the oldest go first, never the present one.
  static constexpr std::size_t kDefaultByteLimit = std::size_t{64} << 20;
  static constexpr std::size_t kMaxLevels = 1000;

  explicit EditHistory(std::size_t byteLimit = kDefaultByteLimit) : byteLimit_(byteLimit) {}

  // --- the editor's side (pc::StateKeeper) ---
  void changed(const pc::EditorState& state) override;
  std::optional<pc::EditorState> toRestore() override;

  // --- the window's side ---
  // Whether the editor has told its first state.
  bool started() const;
  // Asks for the state before (after) the present one, put back at the
  // editor's next pass; false when there is none. `name`, when given, gets
  // the name of the edit undone (redone): each state keeps the name of the
  // edit that led to it (host/edit/edit_name.hpp).
  bool undo(std::string* name = nullptr);
  bool redo(std::string* name = nullptr);
  // Asks for `state` (a recovered one) to be put back at the editor's next
  // pass, as a new state after the present one, named kRecoveredName: it
  // counts as unsaved, and undo leads back to the present one.
  void putBack(const pc::EditorState& state);
  // The editor's present state, as last told or put back; none before the
  // editor has started.
  std::optional<pc::EditorState> current() const;
  // Whether the present recording differs from the one last saved (at
  // first, the one the editor started with). The marks are not saved, so
  // they do not count.
  bool unsaved() const;
  // `recording` has been saved.
  void saved(std::shared_ptr<const std::vector<uint8_t>> recording);

  // How many states are kept, and how many undo could reach.
  std::size_t levels() const;
  std::size_t undoable() const;

 private:
  // The target of the steps asked for, within the states kept.
  std::size_t target() const;
  void dropOldest();
  void updateUnsaved();
  // Keeps `state`, named `name`, after the present one, dropping those
  // undone.
  void keepAfterPresent(const pc::EditorState& state, std::string name);

  mutable std::mutex lock_;
  std::size_t byteLimit_;
  std::deque<pc::EditorState> states_;
  std::deque<std::string> names_;  // beside states_: the edit that led to each
  std::size_t present_ = 0;        // index of the present state
  long steps_ = 0;                 // undo (negative) and redo asked for, not yet put back
  std::shared_ptr<const std::vector<uint8_t>> saved_;
  bool unsaved_ = false;
};

}  // namespace host
