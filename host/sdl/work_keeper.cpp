#include "host/sdl/work_keeper.hpp"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "host/edit/save_copy.hpp"
#include "lib/voice/voice_time.hpp"

namespace host {
namespace {

// The buttons of the question asked on closing, as SDL numbers them.
enum Button { kSaveButton = 0, kDiscardButton = 1, kCancelButton = 2 };

// The key as the work policy sees it.
WorkKey workKey(const SDL_Keysym& k) {
  const bool letter = k.sym >= SDLK_a && k.sym <= SDLK_z;
  return WorkKey{letter ? static_cast<char>(k.sym) : '\0', (k.mod & KMOD_CTRL) != 0,
                 (k.mod & KMOD_SHIFT) != 0, (k.mod & KMOD_ALT) != 0};
}

CloseAnswer answerOf(int button) {
  switch (button) {
    case kSaveButton:
      return CloseAnswer::kSave;
    case kDiscardButton:
      return CloseAnswer::kDiscard;
    default:
      return CloseAnswer::kCancel;
  }
}

// Whether anything is at `name`, a dangling link too.
bool exists(const std::string& name) {
  std::error_code error;
  return std::filesystem::symlink_status(name, error).type() !=
         std::filesystem::file_type::not_found;
}

// What became of a save.
struct SaveOutcome {
  bool ok = false;
  std::string name;       // where it was to go
  std::string error;      // why it failed
  int bytes = 0;          // the recording's length
  bool replaced = false;  // a file the user named was there before this run
};

// Tells the outcome of a save: a line on standard output; a failure also in
// a message box, where the user is looking.
void showSaveOutcome(SDL_Window* window, const SaveOutcome& outcome) {
  if (outcome.ok) {
    std::printf("malvix: saved the recording (%d bytes) as %s%s\n", outcome.bytes,
                outcome.name.c_str(),
                outcome.replaced ? ", replacing the file that was there" : "");
    std::fflush(stdout);
    return;
  }
  std::printf("malvix: could not save the recording as %s: %s\n", outcome.name.c_str(),
              outcome.error.c_str());
  std::fflush(stdout);
  const std::string message =
      "The recording could not be saved as " + outcome.name + ":\n" + outcome.error;
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Malvix: not saved", message.c_str(),
                               window) != 0) {
    std::fprintf(stderr, "malvix: cannot show that the save failed (%s)\n", SDL_GetError());
  }
}

}  // namespace

WorkKeeper::WorkKeeper(pc::HostPort& port, const Settings& settings, int closingLinesRow)
    : port_(port),
      input_(settings.input),
      saveAs_(settings.saveAs),
      closingLinesRow_(closingLinesRow) {}

void WorkKeeper::changed(const pc::EditorState& state) {
  if (!started_) {
    keyWaitsAtStart_ = port_.keyWaits();
    const int64_t whole = port_.lastOpenedFileSize();
    loadedBytes_ = static_cast<uint64_t>(state.length());
    fileBytes_ = whole > state.length() ? static_cast<uint64_t>(whole) : loadedBytes_;
    started_ = true;
    if (whole > state.length()) {
      const auto loaded = static_cast<uint64_t>(state.length());
      std::fprintf(stderr,
                   "malvix: %s is %lld bytes (%s); the memory holds only its first %llu bytes "
                   "(%s), which are what is edited and saved\n",
                   input_.c_str(), static_cast<long long>(whole),
                   malvix::tools::timeOf(static_cast<uint64_t>(whole)).c_str(),
                   static_cast<unsigned long long>(loaded), malvix::tools::timeOf(loaded).c_str());
    }
  }
  history_.changed(state);
}

std::optional<pc::EditorState> WorkKeeper::toRestore() {
  return history_.toRestore();
}

bool WorkKeeper::closing() const {
  return started_ && port_.keyWaits() > keyWaitsAtStart_;
}

bool WorkKeeper::key(const SDL_Keysym& k, SDL_Window* window) {
  switch (workCommand(workKey(k), started_, closing())) {
    case WorkCommand::kProgramsKey:
      return false;
    case WorkCommand::kSave:
      save(window);
      break;
    case WorkCommand::kUndo:
      if (history_.undo()) port_.wakeEditor();
      break;
    case WorkCommand::kRedo:
      if (history_.redo()) port_.wakeEditor();
      break;
    case WorkCommand::kNothing:
      break;
    case WorkCommand::kDiscard:
      discarded_ = true;
      return false;  // the program's last key
  }
  return true;
}

SaveNames WorkKeeper::names() const {
  return saveNames(input_, saveAs_, part());
}

bool WorkKeeper::taken(const std::string& name) const {
  return written_.count(name) == 0 && exists(name);
}

std::string WorkKeeper::saveName() const {
  const SaveNames all = names();
  return saveTarget(all, [this](const std::string& n) { return taken(n); }).value_or(all.save);
}

bool WorkKeeper::save(SDL_Window* window) {
  const std::optional<pc::EditorState> state = history_.current();
  if (!state) return false;
  const SaveNames all = names();
  const std::optional<std::string> target =
      saveTarget(all, [this](const std::string& n) { return taken(n); });
  SaveOutcome outcome;
  outcome.bytes = state->length();
  if (target) {
    outcome.name = *target;
    outcome.replaced = all.usersSave && taken(*target);
    outcome.ok = saveRecording(*target, *state->recording, outcome.error);
  } else {
    outcome.name = all.save;
    outcome.error = "every numbered name beside it is taken";
  }
  if (outcome.ok) {
    history_.saved(state->recording);
    written_.insert(outcome.name);
    savedAs_ = outcome.name == all.save ? "" : outcome.name;
    titleSet_ = false;
  }
  showSaveOutcome(window, outcome);
  showTitle(window);
  showClosingNote(noteAfterSave(note_, outcome.ok));
  return outcome.ok;
}

CloseAnswer WorkKeeper::ask(SDL_Window* window) {
  const std::string message =
      "The recording has edits that are not saved.\nSave them as " + saveName() + "?";
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kSaveButton, "Save"},
      {0, kDiscardButton, "Discard"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancelButton, "Cancel"},
  };
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING,
                               window,
                               "Malvix: unsaved edits",
                               message.c_str(),
                               SDL_arraysize(buttons),
                               buttons,
                               nullptr};
  int button = kCancelButton;
  if (SDL_ShowMessageBox(&box, &button) == 0) return answerOf(button);
  std::fprintf(stderr, "malvix: cannot ask whether to save the edits (%s)\n", SDL_GetError());
  return CloseAnswer::kUnasked;
}

bool WorkKeeper::mayClose(SDL_Window* window) {
  if (discarded_ || !asksBeforeClosing(history_.unsaved())) return true;
  switch (closeStep(ask(window))) {
    case CloseStep::kSaveThenClose:
      return save(window);
    case CloseStep::kClose:
      return true;
    case CloseStep::kStay:
      break;
  }
  return false;
}

bool WorkKeeper::lastKeyMayGo(SDL_Window* window) {
  if (discarded_ || !asksBeforeLastKey(closing(), history_.unsaved())) return true;
  switch (lastKeyStep(ask(window))) {
    case LastKeyStep::kPassKey:
      discarded_ = true;
      return true;
    case LastKeyStep::kSaveThenPassKey:
      return save(window);
    case LastKeyStep::kHoldKey:
      break;
  }
  return false;
}

void WorkKeeper::signalled(int sig) {
  if (!savesRecoveryCopy(history_.unsaved())) return;
  const std::optional<pc::EditorState> state = history_.current();
  const SaveNames all = names();
  const std::optional<std::string> target =
      recoveryTarget(all, [this](const std::string& n) { return taken(n); });
  std::string error = "every numbered name beside it is taken";
  if (target && saveVoiceFile(*target, *state->recording, error)) {
    history_.saved(state->recording);
    written_.insert(*target);
    std::fprintf(stderr, "malvix: signal %d: the unsaved edits were saved as %s\n", sig,
                 target->c_str());
  } else {
    std::fprintf(stderr, "malvix: signal %d: the unsaved edits could not be saved as %s: %s\n", sig,
                 target.value_or(all.recovery).c_str(), error.c_str());
  }
}

void WorkKeeper::tick(SDL_Window* window) {
  if (part() && !partTold_) {
    partTold_ = true;
    const std::string message = partMessage(input_, fileBytes_, loadedBytes_);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Malvix: only a part is loaded",
                                 message.c_str(), window) != 0) {
      std::fprintf(stderr, "malvix: cannot show that only a part is loaded (%s)\n", SDL_GetError());
    }
  }
  showTitle(window);
  if (!started_) return;
  showClosingNote(noteOnTurn(note_, closing(), history_.unsaved()));
}

// Sets the title when what it says has changed: unsaved edits (which end
// the telling of a save's name), a cut recording, a save's name.
void WorkKeeper::showTitle(SDL_Window* window) {
  const bool unsaved = started_ && history_.unsaved();
  const bool cut = part();
  if (unsaved && !savedAs_.empty()) {
    savedAs_.clear();
    titleSet_ = false;
  }
  if (titleSet_ && unsaved == titleUnsaved_ && cut == titlePart_) return;
  SDL_SetWindowTitle(window, windowTitle(TitleFacts{input_, unsaved, cut, savedAs_}).c_str());
  titleUnsaved_ = unsaved;
  titlePart_ = cut;
  titleSet_ = true;
}

// Writes the note's lines when it differs from the one shown, each over a
// blank line.
void WorkKeeper::showClosingNote(ClosingNote note) {
  if (note == note_) return;
  note_ = note;
  const std::array<std::string, 2> lines = closingNoteLines(note, saveName());
  const std::string blank(80, ' ');
  port_.writeText(0, closingLinesRow_, blank, kClosingNoteAttribute);
  port_.writeText(0, closingLinesRow_ + 1, blank, kClosingNoteAttribute);
  port_.writeText(0, closingLinesRow_, lines[0], kClosingNoteAttribute);
  port_.writeText(0, closingLinesRow_ + 1, lines[1], kClosingNoteAttribute);
}

}  // namespace host
