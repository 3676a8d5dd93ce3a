/*
 * Sets a session up from the settings and start facts, takes the editor's states on the program's
 * thread through changed and toRestore, and on the window's thread sends each input event to its
 * handler and runs the per-turn work. The first changed call records the recording as loaded and
 * sets started_, which the window's side checks before anything about the work.
 */
#include "host/session/session.hpp"

#include <unistd.h>

#include <algorithm>
#include <type_traits>

#include "host/edit/journal_store.hpp"
#include "host/edit/place_probe.hpp"
#include "host/picture/play_cursor.hpp"
#include "lib/files/own_descriptor.hpp"
#include "lib/files/replace_file.hpp"
#include "platform/api/voice_format.hpp"

namespace host {

// Status lines go to standard error when copies go to standard output, and copies of standard
// input take no input mode. Without a journal name no writer is made; a journal meant for recovery
// that cannot be read still leaves a writer for this run.
Session::Session(pc::HostPort& port, UserInterface& ui, const Settings& settings,
                 const StartFacts& facts, int closingLinesRow, const ControlPlaces& places)
    : port_(port),
      ui_(ui),
      places_(places),
      clicker_(port),
      follow_(settings.follow),
      input_(settings.input),
      saveAs_(settings.saveAs),
      packageFolders_(facts.packageFolders),
      guide_(facts.guide),
      closingLinesRow_(closingLinesRow),
      status_(malvix::files::ownDescriptor(settings.saveAs) == STDOUT_FILENO ? stderr : stdout),
      copyMode_(malvix::files::copyMode(
          facts.whole.name == "standard input" ? std::nullopt : inputMode(settings.input),
          malvix::files::currentUmask())),
      journalNotice_(facts.journal.notice) {
  whole_ = facts.whole;
  if (whole_.name.empty()) whole_.name = input_;
  const StartFacts::Journal& j = facts.journal;
  if (j.name.empty()) return;
  if (j.recover) {
    // A readable journal's state waits in recovered_ for the first changed call; recoveryPending_
    // lets the title show unsaved edits until then.
    if (auto journal = readJournal(j.folder + "/" + j.name)) {
      recovered_ = withMarksInRange(journal->state);
      recoveredPart_ = journal->part;
      recoveryPending_ = true;
    }
  }
  journal_ = std::make_unique<JournalWriter>(
      j.folder, j.name,
      JournalInput{j.inputPath, j.inputSize, j.inputHash, j.inputModified, j.inputInode},
      kJournalInterval, j.lock);
}

Session::~Session() = default;

void Session::changed(const pc::EditorState& state) {
  if (!started_) {
    keyWaitsAtStart_ = port_.keyWaits();
    loadedBytes_ = static_cast<uint64_t>(state.length());
    if (whole_.voiceBytes == 0) {
      // A negative size from the port counts as 0.
      whole_.voiceBytes = static_cast<uint64_t>(std::max<int64_t>(port_.lastOpenedFileSize(), 0));
    }
    if (journal_) journal_->partOfInput(isPart(whole_, loadedBytes_) || recoveredPart_);
    // started_ is set only after whole_, loadedBytes_ and keyWaitsAtStart_, so the window's thread
    // finds those set once it reads started_ as true.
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
    // Returning here skips tellJournal: the journal hears the recovered state when toRestore hands
    // it over.
    return;
  }
  tellJournal();
}

std::optional<pc::EditorState> Session::toRestore() {
  std::optional<pc::EditorState> state = history_.toRestore();
  if (state) tellJournal();
  if (state) recoveryPending_ = false;
  return state;
}

void Session::handle(const InputEvent& event) {
  std::visit(
      [this](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, KeyPress>) {
          key(e);
        } else if constexpr (std::is_same_v<E, KeyReleased>) {
          clicker_.release(e.physical);
        } else if constexpr (std::is_same_v<E, TextTyped>) {
          text(e.text);
        } else if constexpr (std::is_same_v<E, PointerMoved>) {
          // The move carries buttons_, the mouse buttons held on the picture, to the clicker.
          clicker_.pointer({e.x, e.y, buttons_});
        } else if constexpr (std::is_same_v<E, ButtonChanged>) {
          button(e);
        } else if constexpr (std::is_same_v<E, WheelTurned>) {
          wheel(e);
        } else if constexpr (std::is_same_v<E, CloseAsked>) {
          closeAsked();
        } else if constexpr (std::is_same_v<E, FileDropped>) {
          open(e.path);
        } else {
          // SignalNoted, the one alternative left.
          signalled(e.signal);
        }
      },
      event);
}

void Session::turn(const TurnNow& now) {
  clickWheel();
  // The player read once a turn: the sample heard, none while the
  // recording does not play. The view follows it, and the window draws
  // the play cursor and paces its waits by it.
  const std::optional<int64_t> nextSample = port_.playerPosition();
  heard_ =
      nextSample ? std::optional(heardSample(*nextSample, now.soundBehindClocks)) : std::nullopt;
  followSound(heard_);
  tellPartOnce();
  if (TitleNotice next = noticeAtTurn(told_, now.now); next != told_) told_ = std::move(next);
  takeChosenFile();
  showTitle();
  // Before the editor's first pass there is no work, so there is no closing note.
  if (!started_) return;
  showClosingNote(noteOnTurn(note_, closing(), history_.unsaved(), !lastSave_.empty()));
}

void Session::displayLost() {
  saveRecoveryCopy("the display is gone");
  // The journal's last word now, as the process ends without unwinding:
  // removed once the copy holds the edits, else written whole.
  journal_.reset();
}

int32_t Session::recordingLength() const {
  const std::optional<pc::EditorState> state = history_.current();
  return state ? state->length() : 0;
}

}  // namespace host
