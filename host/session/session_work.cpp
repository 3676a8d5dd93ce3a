// The session's work: undo and redo, the question before edits could be
// lost, the journal, the title and our lines on the closing screen.
#include <array>
#include <cstdio>
#include <utility>

#include "host/session/session.hpp"
#include "lib/files/shown_name.hpp"

namespace host {
namespace {

// The question's buttons, left to right.
enum Button : std::size_t { kSaveButton = 0, kDiscardButton = 1, kCancelButton = 2 };

CloseAnswer answerOf(std::size_t button) {
  switch (button) {
    case kSaveButton:
      return CloseAnswer::kSave;
    case kDiscardButton:
      return CloseAnswer::kDiscard;
    default:
      return CloseAnswer::kCancel;
  }
}

}  // namespace

bool Session::closing() const {
  return started_ && port_.keyWaits() > keyWaitsAtStart_;
}

void Session::undo() {
  std::string name;
  if (!history_.undo(&name)) return;
  port_.wakeEditor();
  tellInTitle("Undid " + name);
}

void Session::redo() {
  std::string name;
  if (!history_.redo(&name)) return;
  port_.wakeEditor();
  tellInTitle("Redid " + name);
}

CloseAnswer Session::ask() {
  const Box box{BoxKind::kWarning,
                "Malvix: unsaved edits",
                "The recording has edits that are not saved.\nSave them as " +
                    malvix::files::shownName(saveName()) + "?",
                {{"Save", true, false}, {"Discard", false, false}, {"Cancel", false, true}}};
  const BoxAnswer answer = ui_.show(box);
  switch (answer.end) {
    case BoxEnd::kAnswered:
      return answerOf(answer.button);
    case BoxEnd::kClosedBySignal:
      return CloseAnswer::kCancel;  // the signal's recovery copy comes next
    case BoxEnd::kFailed:
      break;
  }
  std::fprintf(stderr, "malvix: cannot ask whether to save the edits (%s)\n", answer.error.c_str());
  return CloseAnswer::kUnasked;
}

bool Session::mayClose() {
  if (discarded_ || !asksBeforeClosing(history_.unsaved())) return true;
  switch (closeStep(ask())) {
    case CloseStep::kSaveThenClose:
      return save();
    case CloseStep::kClose:
      discard();
      return true;
    case CloseStep::kStay:
      break;
  }
  return false;
}

bool Session::lastKeyMayGo() {
  if (discarded_ || !asksBeforeLastKey(closing(), history_.unsaved())) return true;
  switch (lastKeyStep(ask())) {
    case LastKeyStep::kPassKey:
      discard();
      return true;
    case LastKeyStep::kSaveThenPassKey:
      return save();
    case LastKeyStep::kHoldKey:
      break;
  }
  return false;
}

void Session::discard() {
  discarded_ = true;
  if (journal_) journal_->ending(RunEnd::kDiscarded);
}

void Session::tellJournal() {
  const std::optional<pc::EditorState> state = history_.current();
  if (journal_ && state) journal_->told(*state, history_.unsaved());
}

void Session::tell(const Box& box, const char* cannot) {
  if (const BoxAnswer answer = ui_.show(box); answer.end == BoxEnd::kFailed) {
    std::fprintf(stderr, "malvix: cannot %s (%s)\n", cannot, answer.error.c_str());
  }
}

// The memory's part, once (a recovered part shows in the title).
void Session::tellPartOnce() {
  if (!started_ || !isPart(whole_, loadedBytes_) || partTold_) return;
  partTold_ = true;
  tell(Box{BoxKind::kWarning,
           "Malvix: only a part is loaded",
           partMessage(whole_, loadedBytes_),
           {}},
       "show that only a part is loaded");
}

// Sets the title when what it says has changed: unsaved edits (which end
// the telling of a save's name), a cut recording, a save's name.
void Session::showTitle() {
  // A recovered state is unsaved from the start, before the editor has
  // taken it back.
  const bool unsaved = recoveryPending_ || (started_ && history_.unsaved());
  const bool cut = part();
  if (unsaved && !savedAs_.empty()) {
    savedAs_.clear();
    titleSet_ = false;
  }
  std::string notice = journalNotice_;
  if (const std::string trouble = journal_ ? journal_->trouble() : ""; !trouble.empty()) {
    notice = "unsaved edits not kept: " + trouble;
  }
  if (titleSet_ && unsaved == titleUnsaved_ && cut == titlePart_ && notice == titleNotice_ &&
      told_.text == titleTold_) {
    return;
  }
  ui_.setTitle(windowTitle(TitleFacts{input_, unsaved, cut, savedAs_, notice, told_.text}));
  titleTold_ = told_.text;
  titleUnsaved_ = unsaved;
  titlePart_ = cut;
  titleNotice_ = std::move(notice);
  titleSet_ = true;
}

void Session::tellInTitle(std::string text) {
  told_ = TitleNotice{std::move(text), std::nullopt};
  showTitle();
}

// Writes the note's lines when it differs from the one shown, each over a
// blank line.
void Session::showClosingNote(ClosingNote note) {
  if (note == note_) return;
  note_ = note;
  const std::array<std::string, 2> lines = closingNoteLines(note, wholePath(saveName()), lastSave_);
  const std::string blank(80, ' ');
  port_.writeText(0, closingLinesRow_, blank, kClosingNoteAttribute);
  port_.writeText(0, closingLinesRow_ + 1, blank, kClosingNoteAttribute);
  port_.writeText(0, closingLinesRow_, lines[0], kClosingNoteAttribute);
  port_.writeText(0, closingLinesRow_ + 1, lines[1], kClosingNoteAttribute);
}

}  // namespace host
