#include "host/sdl/work_keeper.hpp"

#include <array>
#include <cstdio>
#include <string_view>

#include "host/edit/journal_store.hpp"
#include "host/edit/place_probe.hpp"
#include "host/edit/save_copy.hpp"
#include "lib/voice/voice_time.hpp"

namespace host {
namespace {

constexpr const char* kTitle = "Malvix";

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

}  // namespace

void showSaveOutcome(SDL_Window* window, const SaveOutcome& outcome) {
  const SaveMessage message = saveMessage(outcome);
  if (!message.box) return;
  const Uint32 flags = message.failed ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
  if (SDL_ShowSimpleMessageBox(flags, message.title.c_str(), message.text.c_str(), window) != 0) {
    std::fprintf(stderr, "malvix: cannot show a message box (%s)\n", SDL_GetError());
  }
}

WorkKeeper::WorkKeeper(pc::HostPort& port, const Settings& settings, int closingLinesRow)
    : port_(port),
      input_(settings.input),
      names_(saveNames(settings.input, settings.saveAs)),
      packageFolders_(settings.packageFolders),
      closingLinesRow_(closingLinesRow) {
  const Settings::Journal& j = settings.journal;
  if (j.name.empty()) return;
  if (j.recover) {
    if (auto journal = readJournal(j.folder + "/" + j.name)) recovered_ = journal->state;
  }
  journal_ = std::make_unique<JournalWriter>(j.folder, j.name,
                                             JournalInput{j.inputPath, j.inputSize, j.inputHash});
}

WorkKeeper::~WorkKeeper() = default;

void WorkKeeper::changed(const pc::EditorState& state) {
  if (!started_) {
    keyWaitsAtStart_ = port_.keyWaits();
    started_ = true;
    const int64_t whole = port_.lastOpenedFileSize();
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
  // A recovered state is told to the journal once it is put back.
  if (recovered_) {
    history_.putBack(*recovered_);
    recovered_.reset();
    return;
  }
  tellJournal();
}

std::optional<pc::EditorState> WorkKeeper::toRestore() {
  std::optional<pc::EditorState> state = history_.toRestore();
  if (state) tellJournal();
  return state;
}

void WorkKeeper::tellJournal() {
  const std::optional<pc::EditorState> state = history_.current();
  if (journal_ && state) journal_->told(*state, history_.unsaved());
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
  }
  return true;
}

SaveOutcome WorkKeeper::savePlacedAs(const std::string& wanted,
                                     const std::vector<uint8_t>& recording, bool voiceFile,
                                     uint64_t* size) const {
  const PlaceFacts facts = placeFacts(wanted, packageFolders_);
  return savePlaced(facts, [&](const SavePlace& place, std::string& error) {
    if (place.reason != PlaceReason::kWanted && !makeFolder(facts.dataFolder, error)) return false;
    return voiceFile ? saveVoiceFile(place.path, recording, error, size)
                     : saveRecording(place.path, recording, error, size);
  });
}

bool WorkKeeper::save(SDL_Window* window) {
  const std::optional<pc::EditorState> state = history_.current();
  if (!state) return false;
  uint64_t size = 0;  // the file written, not the recording: a WAV is larger
  const SaveOutcome outcome = savePlacedAs(names_.save, *state->recording, false, &size);
  const bool ok = outcome.saved;
  std::string title;
  if (ok) {
    history_.saved(state->recording);
    tellJournal();
    std::printf("malvix: saved the recording (%llu bytes) as %s\n",
                static_cast<unsigned long long>(size), outcome.path().c_str());
    title = std::string(kTitle) + " - saved as " + outcome.path();
  } else {
    const std::string& error = outcome.attempts.back().error;
    std::printf("malvix: could not save the recording as %s: %s\n", names_.save.c_str(),
                error.c_str());
    title = std::string(kTitle) + " - not saved: " + error;
  }
  std::fflush(stdout);
  SDL_SetWindowTitle(window, title.c_str());
  titleAbout_ = state->recording;
  titleSet_ = true;
  showSaveOutcome(window, outcome);
  showClosingNote(noteAfterSave(note_, ok));
  return ok;
}

bool WorkKeeper::mayClose(SDL_Window* window) {
  if (!asksBeforeClosing(history_.unsaved())) return true;
  const std::string message =
      "The recording has edits that are not saved.\nSave them as " + names_.save + "?";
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
  CloseAnswer answer = CloseAnswer::kUnasked;
  if (SDL_ShowMessageBox(&box, &button) == 0) {
    answer = answerOf(button);
  } else {
    std::fprintf(stderr, "malvix: cannot ask whether to save the edits (%s)\n", SDL_GetError());
  }
  switch (closeStep(answer)) {
    case CloseStep::kSaveThenClose:
      return save(window);
    case CloseStep::kClose:
      if (journal_) journal_->ending(RunEnd::kDiscarded);
      return true;
    case CloseStep::kStay:
      break;
  }
  return false;
}

void WorkKeeper::signalled(int sig) {
  if (!savesRecoveryCopy(history_.unsaved())) return;
  const std::optional<pc::EditorState> state = history_.current();
  // No message box while the program is being ended: standard error says
  // where the copy went, and why there.
  const SaveOutcome outcome = savePlacedAs(names_.recovery, *state->recording, true);
  if (outcome.saved) {
    history_.saved(state->recording);
    tellJournal();
    std::fprintf(stderr, "malvix: signal %d: the unsaved edits were saved as %s\n", sig,
                 outcome.path().c_str());
    if (outcome.elsewhere()) {
      std::fprintf(stderr, "malvix: %s\n",
                   whyElsewhere(names_.recovery, outcome.attempts.back().place).c_str());
    }
  } else {
    std::fprintf(stderr, "malvix: signal %d: the unsaved edits could not be saved as %s: %s\n", sig,
                 names_.recovery.c_str(), outcome.attempts.back().error.c_str());
  }
}

void WorkKeeper::tick(SDL_Window* window) {
  if (!started_) return;
  if (titleSet_) {
    const std::optional<pc::EditorState> state = history_.current();
    if (state && state->recording != titleAbout_) {
      SDL_SetWindowTitle(window, kTitle);
      titleSet_ = false;
      titleAbout_.reset();
    }
  }
  showClosingNote(noteOnTurn(note_, closing(), history_.unsaved()));
}

// Writes the note's lines when it differs from the one shown, each over a
// blank line.
void WorkKeeper::showClosingNote(ClosingNote note) {
  if (note == note_) return;
  note_ = note;
  const std::array<std::string, 2> lines = closingNoteLines(note, names_.save);
  const std::string blank(80, ' ');
  port_.writeText(0, closingLinesRow_, blank, kClosingNoteAttribute);
  port_.writeText(0, closingLinesRow_ + 1, blank, kClosingNoteAttribute);
  port_.writeText(0, closingLinesRow_, lines[0], kClosingNoteAttribute);
  port_.writeText(0, closingLinesRow_ + 1, lines[1], kClosingNoteAttribute);
}

}  // namespace host
