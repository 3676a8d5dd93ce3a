// What the window does with the editor's work, decided from plain values:
// which keys are the work keeper's and what they ask, what each answer to
// the question on closing does, what a termination signal does, and what
// the keeper's lines on the program's closing screen say. The window's
// keeper (host/sdl/work_keeper.hpp) carries the decisions out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// --- where copies go ---
struct SaveNames {
  std::string save;      // Ctrl+S and the question's Save
  std::string recovery;  // a signal's recovery copy
};
// `saveAs` when given, else the input's name with -edited; the recovery
// copy always beside the input, with -recovered.
SaveNames saveNames(std::string_view input, std::string_view saveAs);

// --- keys ---
// A key as the keeper sees it: its letter (lower case), 0 for a key that is
// no letter, and the modifiers held.
struct WorkKey {
  char letter = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

enum class WorkCommand {
  kProgramsKey,  // not ours: the key goes on to the program
  kSave,         // Ctrl+S
  kUndo,         // Ctrl+Z
  kRedo,         // Ctrl+Y, Ctrl+Shift+Z
  kNothing,      // ours, with nothing to do: undo or redo after the editor ended
};

// Ours once the editor has started: Ctrl+S, Ctrl+Z, Ctrl+Y and
// Ctrl+Shift+Z, never with Alt; before that every key is the program's, as
// it was. At the program's closing screen there is no state to put back.
WorkCommand workCommand(const WorkKey& key, bool editorStarted, bool closingScreen);

// --- closing the window ---
// Closing asks first only while there are unsaved edits.
bool asksBeforeClosing(bool unsaved);

// The question's answers; kUnasked when the question could not be asked.
enum class CloseAnswer { kSave, kDiscard, kCancel, kUnasked };
enum class CloseStep {
  kClose,          // the window closes, the edits dropped
  kSaveThenClose,  // closes when the save succeeds, stays when it fails
  kStay,           // the window stays open
};
// An edit is never lost because no question could be asked: then it is
// saved.
CloseStep closeStep(CloseAnswer answer);

// --- a termination signal ---
// Whether a signal saves the recovery copy: only unsaved edits are saved.
bool savesRecoveryCopy(bool unsaved);

// --- the closing screen ---
// What the keeper's two lines on the program's closing screen say.
enum class ClosingNote {
  kNone,     // nothing written
  kUnsaved,  // the edits are not saved, and Ctrl+S saves them
  kSaved,    // the edits were saved
};
inline constexpr uint8_t kClosingNoteAttribute = 0x07;  // light grey, as the program's

// Each turn of the window's loop: the unsaved note once the program is at
// its closing screen with unsaved edits; otherwise the note as it is.
ClosingNote noteOnTurn(ClosingNote shown, bool closingScreen, bool unsaved);
// After a save (Ctrl+S or the question's Save): the saved note in place of
// the unsaved one when it succeeded; otherwise the note as it is.
ClosingNote noteAfterSave(ClosingNote shown, bool saved);
// The note's two lines; `saveName` is where Ctrl+S saves.
std::array<std::string, 2> closingNoteLines(ClosingNote note, const std::string& saveName);

}  // namespace host
