#include "host/edit/work_policy.hpp"

#include "host/edit/save_copy.hpp"

namespace host {

SaveNames saveNames(std::string_view input, std::string_view saveAs) {
  return SaveNames{saveAs.empty() ? nameBeside(input, "-edited") : std::string(saveAs),
                   nameBeside(input, "-recovered")};
}

WorkCommand workCommand(const WorkKey& key, bool editorStarted, bool closingScreen) {
  if (!editorStarted || !key.ctrl || key.alt) return WorkCommand::kProgramsKey;
  switch (key.letter) {
    case 's':
      return WorkCommand::kSave;
    case 'z':
    case 'y':
      // After the editor has ended there is nothing to put a state back in.
      if (closingScreen) return WorkCommand::kNothing;
      return key.letter == 'z' && !key.shift ? WorkCommand::kUndo : WorkCommand::kRedo;
    default:
      return WorkCommand::kProgramsKey;
  }
}

bool asksBeforeClosing(bool unsaved) {
  return unsaved;
}

CloseStep closeStep(CloseAnswer answer) {
  switch (answer) {
    case CloseAnswer::kSave:
    case CloseAnswer::kUnasked:
      return CloseStep::kSaveThenClose;
    case CloseAnswer::kDiscard:
      return CloseStep::kClose;
    case CloseAnswer::kCancel:
      break;
  }
  return CloseStep::kStay;
}

bool savesRecoveryCopy(bool unsaved) {
  return unsaved;
}

ClosingNote noteOnTurn(ClosingNote shown, bool closingScreen, bool unsaved) {
  return shown != ClosingNote::kUnsaved && closingScreen && unsaved ? ClosingNote::kUnsaved : shown;
}

ClosingNote noteAfterSave(ClosingNote shown, bool saved) {
  return saved && shown == ClosingNote::kUnsaved ? ClosingNote::kSaved : shown;
}

std::array<std::string, 2> closingNoteLines(ClosingNote note, const std::string& saveName) {
  switch (note) {
    case ClosingNote::kUnsaved:
      return {"Your edits are not saved.", "Ctrl+S saves them as " + saveName + "."};
    case ClosingNote::kSaved:
      return {"Your edits were saved as " + saveName + ".", ""};
    case ClosingNote::kNone:
      break;
  }
  return {"", ""};
}

}  // namespace host
