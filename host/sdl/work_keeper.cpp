#include "host/sdl/work_keeper.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "host/edit/journal_store.hpp"
#include "host/edit/place_probe.hpp"
#include "host/edit/save_copy.hpp"
#include "host/process/signal_name.hpp"
#include "host/process/termination_signals.hpp"
#include "host/sdl/message_box.hpp"
#include "host/sdl/window_title.hpp"
#include "lib/cli/plural.hpp"
#include "lib/files/own_descriptor.hpp"
#include "lib/files/replace_file.hpp"
#include "lib/files/shown_name.hpp"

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

using malvix::files::shownName;

// Tells a save that could not even be tried: a status line and a message
// box, where the user is looking.
void showNoFreeName(SDL_Window* window, const std::string& wanted, std::FILE* status) {
  const std::string why = "every numbered name beside it is taken";
  std::fprintf(status, "malvix: could not save the recording as %s: %s\n",
               shownName(wanted).c_str(), why.c_str());
  std::fflush(status);
  const std::string message =
      "The recording could not be saved as " + shownName(wanted) + ":\n" + why;
  if (showSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Malvix: not saved", message.c_str(), window) ==
      BoxEnd::kFailed) {
    std::fprintf(stderr, "malvix: cannot show that the save failed (%s)\n", SDL_GetError());
  }
}

// Whether the user gives up a save that waits for its target, from the
// events of the window: Esc or closing it (the close is left to be asked
// about). Other keys and the mouse are dropped meanwhile, so that nothing
// done while waiting reaches the program afterwards.
bool userGivesUp() {
  SDL_PumpEvents();
  bool givenUp = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN) > 0) {
    if (e.key.keysym.sym == SDLK_ESCAPE) givenUp = true;
  }
  SDL_FlushEvents(SDL_KEYUP, SDL_MOUSEWHEEL);
  return givenUp;
}

// How long a recovery copy may wait for a FIFO's reader or a full pipe:
// the editor is being ended.
constexpr auto kRecoveryWait = std::chrono::seconds(2);

}  // namespace

void showSaveOutcome(SDL_Window* window, const SaveOutcome& outcome) {
  const SaveMessage message = saveMessage(outcome);
  if (!message.box) return;
  const Uint32 flags = message.failed ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
  if (showSimpleMessageBox(flags, message.title.c_str(), message.text.c_str(), window) ==
      BoxEnd::kFailed) {
    std::fprintf(stderr, "malvix: cannot show a message box (%s)\n", SDL_GetError());
  }
}

WorkKeeper::WorkKeeper(pc::HostPort& port, const Settings& settings, int closingLinesRow)
    : port_(port),
      input_(settings.input),
      saveAs_(settings.saveAs),
      packageFolders_(settings.packageFolders),
      closingLinesRow_(closingLinesRow),
      status_(malvix::files::ownDescriptor(settings.saveAs) == STDOUT_FILENO ? stderr : stdout),
      copyMode_(malvix::files::copyMode(
          settings.whole.name == "standard input" ? std::nullopt : inputMode(settings.input),
          malvix::files::currentUmask())),
      journalNotice_(settings.journal.notice) {
  whole_ = settings.whole;
  if (whole_.name.empty()) whole_.name = input_;
  const Settings::Journal& j = settings.journal;
  if (j.name.empty()) return;
  if (j.recover) {
    if (auto journal = readJournal(j.folder + "/" + j.name)) {
      recovered_ = withMarksInRange(journal->state);
      recoveredPart_ = journal->part;
    }
  }
  journal_ = std::make_unique<JournalWriter>(
      j.folder, j.name,
      JournalInput{j.inputPath, j.inputSize, j.inputHash, j.inputModified, j.inputInode},
      kJournalInterval, j.lock);
}

WorkKeeper::~WorkKeeper() = default;

void WorkKeeper::changed(const pc::EditorState& state) {
  if (!started_) {
    keyWaitsAtStart_ = port_.keyWaits();
    loadedBytes_ = static_cast<uint64_t>(state.length());
    if (whole_.voiceBytes == 0) {
      whole_.voiceBytes = static_cast<uint64_t>(std::max<int64_t>(port_.lastOpenedFileSize(), 0));
    }
    if (journal_) journal_->partOfInput(isPart(whole_, loadedBytes_) || recoveredPart_);
    started_ = true;
    if (const std::string line = cutLine(whole_, loadedBytes_); !line.empty()) {
      std::fprintf(stderr, "malvix: %s\n", line.c_str());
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

int32_t WorkKeeper::recordingLength() const {
  const std::optional<pc::EditorState> state = history_.current();
  return state ? state->length() : 0;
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
      discard();
      return false;  // the program's last key
  }
  return true;
}

SaveOutcome WorkKeeper::savePlacedAs(const std::string& wanted,
                                     const std::vector<uint8_t>& recording, bool voiceFile,
                                     bool chosen, const KeepWaiting& keepWaiting,
                                     uint64_t* size) const {
  const PlaceFacts facts = placeFacts(wanted, packageFolders_, chosen);
  return savePlaced(facts, [&](const SavePlace& place, std::string& error) {
    const bool inDataFolder = place.reason != PlaceReason::kWanted;
    if (inDataFolder && !makeFolder(facts.dataFolder, error)) return false;
    const malvix::files::CopyRules rules{chosen || inDataFolder, copyMode_};
    return voiceFile ? saveVoiceFile(place.path, recording, error, keepWaiting, size, &rules)
                     : saveRecording(place.path, recording, error, keepWaiting, size, &rules);
  });
}

KeepWaiting WorkKeeper::waitingForUser(SDL_Window* window, const std::string& target) {
  return [this, window, target, told = false]() mutable {
    if (!told) {
      told = true;
      std::fprintf(status_,
                   "malvix: waiting for %s to take the recording; Esc in the window gives up\n",
                   shownName(target).c_str());
      std::fflush(status_);
      setWindowTitle(window, "Waiting for " + shownName(target) + " (Esc gives up) \u2013 Malvix");
      titleSet_ = false;
    }
    return !signalPending() && !userGivesUp();
  };
}

SaveNames WorkKeeper::names() const {
  return saveNames(input_, saveAs_, part(), nameMaxOf(input_));
}

bool WorkKeeper::taken(const std::string& name) const {
  const auto takenAt = [this](const std::string& path) {
    return nameTaken(nameState(path, written_.count(path) != 0));
  };
  if (takenAt(name)) return true;
  // A copy that cannot go where it is asked for goes into the data folder
  // under the same file name: a file of another run there is kept too.
  const std::string folder = dataFolder();
  return !folder.empty() && takenAt(folder + "/" + std::filesystem::path(name).filename().string());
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
  if (!target) {
    showNoFreeName(window, all.save, status_);
    showClosingNote(noteAfterSave(note_, false));
    return false;
  }
  // Only a regular file is replaced; a FIFO or a device takes the copy.
  std::error_code notThere;
  const bool replacing = all.usersSave && std::filesystem::is_regular_file(*target, notThere) &&
                         written_.count(*target) == 0;
  uint64_t size = 0;  // the file written, not the recording: a WAV is larger
  const SaveOutcome outcome = savePlacedAs(*target, *state->recording, false, !all.usersSave,
                                           waitingForUser(window, *target), &size);
  if (outcome.saved) {
    history_.saved(state->recording);
    tellJournal();
    written_.insert(outcome.path());
    savedAs_ = outcome.path() == all.save ? "" : outcome.path();
    titleSet_ = false;
    std::fprintf(status_, "malvix: saved the recording (%s) as %s%s\n",
                 malvix::cli::counted(size, "byte", "bytes").c_str(),
                 shownName(outcome.path()).c_str(),
                 replacing && !outcome.elsewhere() ? ", replacing the file that was there" : "");
    if (outcome.elsewhere()) {
      std::fprintf(status_, "malvix: %s\n",
                   whyElsewhere(*target, outcome.attempts.back().place).c_str());
    }
  } else {
    std::fprintf(status_, "malvix: could not save the recording as %s: %s\n",
                 shownName(*target).c_str(), outcome.attempts.back().error.c_str());
  }
  std::fflush(status_);
  // A save given up for a signal is followed by the recovery copy, told on
  // standard error; no box holds that up.
  if (!signalPending()) showSaveOutcome(window, outcome);
  showTitle(window);
  showClosingNote(noteAfterSave(note_, outcome.saved));
  return outcome.saved;
}

CloseAnswer WorkKeeper::ask(SDL_Window* window) {
  const std::string message =
      "The recording has edits that are not saved.\nSave them as " + shownName(saveName()) + "?";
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
  switch (showMessageBox(box, button)) {
    case BoxEnd::kAnswered:
      return answerOf(button);
    case BoxEnd::kClosedBySignal:
      return CloseAnswer::kCancel;  // the signal's recovery copy comes next
    case BoxEnd::kFailed:
      break;
  }
  std::fprintf(stderr, "malvix: cannot ask whether to save the edits (%s)\n", SDL_GetError());
  return CloseAnswer::kUnasked;
}

bool WorkKeeper::mayClose(SDL_Window* window) {
  if (discarded_ || !asksBeforeClosing(history_.unsaved())) return true;
  switch (closeStep(ask(window))) {
    case CloseStep::kSaveThenClose:
      return save(window);
    case CloseStep::kClose:
      discard();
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
      discard();
      return true;
    case LastKeyStep::kSaveThenPassKey:
      return save(window);
    case LastKeyStep::kHoldKey:
      break;
  }
  return false;
}

void WorkKeeper::discard() {
  discarded_ = true;
  if (journal_) journal_->ending(RunEnd::kDiscarded);
}

void WorkKeeper::signalled(int sig) {
  saveRecoveryCopy(signalName(sig));
}

void WorkKeeper::displayLost() {
  saveRecoveryCopy("the display is gone");
  // The journal's last word now, as the process ends without unwinding:
  // removed once the copy holds the edits, else written whole.
  journal_.reset();
}

void WorkKeeper::saveRecoveryCopy(const std::string& why) {
  if (!savesRecoveryCopy(history_.unsaved())) return;
  const std::optional<pc::EditorState> state = history_.current();
  const SaveNames all = names();
  const std::optional<std::string> target =
      recoveryTarget(all, [this](const std::string& n) { return taken(n); });
  if (!target) {
    std::fprintf(stderr,
                 "malvix: %s: the unsaved edits could not be saved as %s: every numbered "
                 "name beside it is taken\n",
                 why.c_str(), shownName(all.recovery).c_str());
    return;
  }
  // No message box while the program is being ended: standard error says
  // where the copy went, and why there. A FIFO or a full pipe is waited
  // for a little, and not past a further signal.
  const auto until = std::chrono::steady_clock::now() + kRecoveryWait;
  const KeepWaiting briefly = [until] {
    return !signalPending() && std::chrono::steady_clock::now() < until;
  };
  const SaveOutcome outcome = savePlacedAs(*target, *state->recording, true, true, briefly);
  if (outcome.saved) {
    history_.saved(state->recording);
    tellJournal();
    written_.insert(outcome.path());
    std::fprintf(stderr, "malvix: %s: the unsaved edits were saved as %s\n", why.c_str(),
                 shownName(outcome.path()).c_str());
    if (outcome.elsewhere()) {
      std::fprintf(stderr, "malvix: %s\n",
                   whyElsewhere(*target, outcome.attempts.back().place).c_str());
    }
  } else {
    std::fprintf(stderr, "malvix: %s: the unsaved edits could not be saved as %s: %s\n",
                 why.c_str(), shownName(*target).c_str(), outcome.attempts.back().error.c_str());
  }
}

void WorkKeeper::tick(SDL_Window* window) {
  // The memory's part, once (a recovered part shows in the title).
  if (started_ && isPart(whole_, loadedBytes_) && !partTold_) {
    partTold_ = true;
    const std::string message = partMessage(whole_, loadedBytes_);
    if (showSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Malvix: only a part is loaded",
                             message.c_str(), window) == BoxEnd::kFailed) {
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
  std::string notice = journalNotice_;
  if (const std::string trouble = journal_ ? journal_->trouble() : ""; !trouble.empty()) {
    notice = "unsaved edits not kept: " + trouble;
  }
  if (titleSet_ && unsaved == titleUnsaved_ && cut == titlePart_ && notice == titleNotice_) return;
  setWindowTitle(window, windowTitle(TitleFacts{input_, unsaved, cut, savedAs_, notice}));
  titleUnsaved_ = unsaved;
  titlePart_ = cut;
  titleNotice_ = std::move(notice);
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
