// What the window does so that the editor's work is never lost by
// accident: Ctrl+S saves a copy of the recording, Ctrl+Z undoes and Ctrl+Y
// or Ctrl+Shift+Z redoes block operations and mark changes, closing the
// window with unsaved edits asks first, a termination signal saves a
// recovery copy, and the program's closing screen gets lines of ours when
// edits are not saved and asks before its last key ends the program. No
// copy is written over a file this run did not write. The title names the
// file and shows unsaved edits; a recording cut to fit the memory is said
// at the start. A recording that was never changed is never saved unasked,
// nor asked about: then everything is as the program alone does.
//
// It keeps the editor's state (pc::StateKeeper, through an EditHistory):
// told on the program's thread; everything else runs on the window's. What
// to do is decided by the work policy (host/edit/work_policy.hpp); this is
// its side in SDL: the keys, the question's message box, the title.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "host/edit/edit_history.hpp"
#include "host/edit/journal_writer.hpp"
#include "host/edit/save_copy.hpp"
#include "host/edit/save_place.hpp"
#include "host/edit/work_policy.hpp"
#include "host/settings/settings.hpp"
#include "platform/host_port.hpp"

namespace host {

// Shows what the save place's message says of `outcome` in a native
// message box over `window` (none when the copy is where it was wanted).
void showSaveOutcome(SDL_Window* window, const SaveOutcome& outcome);

class WorkKeeper : public pc::StateKeeper {
 public:
  // `closingLinesRow`: the text row (from 0) of the program's closing
  // screen where our two lines go, below the program's own.
  WorkKeeper(pc::HostPort& port, const Settings& settings, int closingLinesRow);
  ~WorkKeeper() override;
  WorkKeeper(const WorkKeeper&) = delete;
  WorkKeeper& operator=(const WorkKeeper&) = delete;

  // --- pc::StateKeeper, on the program's thread ---
  // The first state told is the recording as loaded: when the memory held
  // less than the whole file, standard error says so once, with both
  // lengths, and the window's next turn in a message box.
  void changed(const pc::EditorState& state) override;
  std::optional<pc::EditorState> toRestore() override;

  // --- the window's thread ---
  // A key pressed in the window: true when it was ours and is not to reach
  // the program. Ours once the editor has started: Ctrl+S, Ctrl+Z, Ctrl+Y
  // and Ctrl+Shift+Z; before that every key is the program's, as it was.
  bool key(const SDL_Keysym& k, SDL_Window* window);
  // A key (or its text) is about to reach the program: false when it is to
  // be held. At the closing screen with unsaved edits this asks first, as
  // closing does: Save saves and lets it go, Discard lets it go, Cancel or
  // a failed save holds it.
  bool lastKeyMayGo(SDL_Window* window);
  // The window is to close: true when it may (nothing unsaved; or asked,
  // the edits saved or discarded), false when the user cancels or the save
  // chosen failed.
  bool mayClose(SDL_Window* window);
  // A termination signal arrived: unsaved edits are saved beside the input
  // as a voice file (in the data folder when that folder cannot be
  // written), and standard error says where.
  void signalled(int sig);
  // The connection to the display is lost, and the process is to end at
  // once: the same copy, told the same way, on whichever thread met the
  // loss.
  void displayLost();
  // Each turn of the window's loop: the message about a cut recording once,
  // the title when what it says has changed, our lines on the closing
  // screen.
  void tick(SDL_Window* window);
  // The editor at work, between its first pass and its closing screen: the
  // window's keys and wheel click its controls only then.
  bool editing() const { return started_ && !closing(); }
  // The recording's length in bytes as last told; 0 before the first pass.
  int32_t recordingLength() const;

 private:
  bool save(SDL_Window* window);
  // Writes `recording` as `wanted`, or in the data folder where the save
  // place says (host/edit/save_place.hpp); `size`, when given, gets the
  // size of the file written. A name Malvix `chosen` (and any in the data
  // folder) is never followed as a link nor written into.
  SaveOutcome savePlacedAs(const std::string& wanted, const std::vector<uint8_t>& recording,
                           bool voiceFile, bool chosen, const KeepWaiting& keepWaiting,
                           uint64_t* size = nullptr) const;
  // What a save asks while its target (a FIFO, a pipe, a device) does not
  // take the recording: the first time, a status line and the title say
  // so; it waits on until the user gives up (Esc, closing the window) or a
  // termination signal comes.
  KeepWaiting waitingForUser(SDL_Window* window, const std::string& target);
  // The question asked before the edits could be lost.
  CloseAnswer ask(SDL_Window* window);
  // Whether the program is at its closing screen, waiting for its last key.
  bool closing() const;
  // Whether the recording loaded is the first part of a longer file.
  // So is a recovered recording whose journal says it is.
  bool part() const { return started_ && (isPart(whole_, loadedBytes_) || recoveredPart_); }
  SaveNames names() const;
  // Whether `name`, or the same file name in the data folder, holds
  // anything but a file of the user's that this run wrote.
  bool taken(const std::string& name) const;
  // Where Ctrl+S saves now.
  std::string saveName() const;
  void showClosingNote(ClosingNote note);
  // The user discards the unsaved edits: the journal goes with the run.
  void discard();
  // Saves unsaved edits as signalled() tells, `why` heading its lines.
  void saveRecoveryCopy(const std::string& why);
  // The recovery journal is told the present state.
  void tellJournal();
  void showTitle(SDL_Window* window);

  pc::HostPort& port_;
  std::string input_;   // the file edited, as the user named it
  std::string saveAs_;  // the user's own name for copies, or empty
  std::vector<std::string> packageFolders_;
  int closingLinesRow_;
  // Where status lines go: standard output, or standard error when the
  // copies go to standard output.
  std::FILE* status_;
  // The mode of new copies: the input's read and write bits less the umask.
  mode_t copyMode_;
  EditHistory history_;
  // The key waits the program had begun by the editor's first pass: any
  // later one is the closing screen's.
  std::atomic<uint64_t> keyWaitsAtStart_{0};
  std::atomic<bool> started_{false};
  // The whole file and the length loaded, set before started_.
  WholeFile whole_;
  uint64_t loadedBytes_ = 0;
  bool partTold_ = false;
  // The names this run has written: written over again without a word.
  std::set<std::string> written_;
  // The user let the closing screen's last key go without saving.
  bool discarded_ = false;
  // What our lines on the closing screen say.
  ClosingNote note_ = ClosingNote::kNone;
  // A save's name worth telling in the title (windowTitle's savedAs).
  std::string savedAs_;
  // What the title said when last set; titleSet_ false: to be set again.
  bool titleUnsaved_ = false;
  bool titlePart_ = false;
  std::string titleNotice_;
  bool titleSet_ = false;
  // What the title says of the journals at the start (settings.journal's
  // notice); a journal that cannot be written says so instead.
  std::string journalNotice_;
  // The recovery journal's writer (none without a journal), and the state
  // recovered from it, put back at the editor's first pass.
  std::unique_ptr<JournalWriter> journal_;
  std::optional<pc::EditorState> recovered_;
  bool recoveredPart_ = false;
};

}  // namespace host
