// The editor's session in the window: the person's input taken event by
// event, and the editor's work kept so that it is never lost by accident.
//
// Keys go to the window's own commands (Alt+Enter, Ctrl+Break), to the
// work (Ctrl+S saves a copy of the recording, Ctrl+Z undoes and Ctrl+Y or
// Ctrl+Shift+Z redo block operations and mark changes), to clicks on the
// editor's controls (host/controls/), or to the machine's keyboard; the
// mouse goes to its pointer, the wheel to clicks on the controls, and the
// view follows the sound when asked. Closing the window with unsaved edits
// asks first, a termination signal saves a recovery copy, and the
// program's closing screen gets lines of ours when edits are not saved and
// asks before its last key ends the program. No copy is written over a
// file this run did not write. The title names the file and shows unsaved
// edits, and tells for a few seconds where each save went (its whole
// path), whether the view follows, and what undo and redo took back or
// brought; a recording cut to fit the memory is said at the start. A
// recording that was never changed is never saved unasked, nor asked
// about: then everything is as the program alone does.
//
// It keeps the editor's state (pc::StateKeeper, through an EditHistory):
// told on the program's thread; everything else runs on the window's.
// What to do is decided by pure rules (host/edit/work_policy.hpp,
// host/controls/); the session carries them out and speaks to the person
// only through its UserInterface.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/controls/control_clicker.hpp"
#include "host/controls/control_places.hpp"
#include "host/controls/wheel_clicks.hpp"
#include "host/edit/edit_history.hpp"
#include "host/edit/journal_writer.hpp"
#include "host/edit/save_copy.hpp"
#include "host/edit/save_place.hpp"
#include "host/edit/work_policy.hpp"
#include "host/session/input_events.hpp"
#include "host/session/keymap.hpp"
#include "host/session/user_interface.hpp"
#include "host/settings/settings.hpp"
#include "host/settings/start_facts.hpp"
#include "platform/host_port.hpp"

namespace host {

// What the window knows of this turn that the session cannot ask the port.
struct TurnNow {
  // The PIT clocks the machine's time is ahead of the sound heard.
  uint64_t soundBehindClocks = 0;
  // The window's clock at this turn, for how long the title tells a notice.
  NoticeClock::time_point now{};
};

class Session : public pc::StateKeeper {
 public:
  // `closingLinesRow`: the text row (from 0) of the program's closing
  // screen where our two lines go, below the program's own; `places`: the
  // editor's controls, which keys and the wheel click.
  Session(pc::HostPort& port, UserInterface& ui, const Settings& settings, const StartFacts& facts,
          int closingLinesRow, const ControlPlaces& places);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // --- pc::StateKeeper, on the program's thread ---
  // The first state told is the recording as loaded: when the memory held
  // less than the whole file, standard error says so once, with both
  // lengths, and the next turn in a message box.
  void changed(const pc::EditorState& state) override;
  std::optional<pc::EditorState> toRestore() override;

  // --- the window's thread ---
  void handle(const InputEvent& event);
  // After a turn's events: the wheel's clicks waiting, the view following
  // the sound (the player read once), the message about a cut recording
  // once, the title when what it says has changed, our lines on the
  // closing screen.
  void turn(const TurnNow& now);
  // The connection to the display is lost, and the process is to end at
  // once: unsaved edits saved as a signal saves them, on whichever thread
  // met the loss, and the journal given its last word.
  void displayLost();

  // The editor at work, between its first pass and its closing screen: the
  // window's keys and wheel click its controls only then.
  bool editing() const { return started_ && !closing(); }
  // The file the user chose to open instead, once the program has ended
  // for it (Ctrl+O, a file dropped); nullopt when it ended otherwise.
  const std::optional<std::string>& fileToOpen() const { return fileToOpen_; }
  // The view follows the sound (--follow, or F).
  bool following() const { return follow_; }
  // The sample heard as the player was read at the last turn; none while
  // the recording does not play.
  std::optional<int64_t> heard() const { return heard_; }
  // Where the pointer is shown while a control is clicked for the user.
  pc::HostPort::PointerShown pointerShown() { return clicker_.pointerShown(); }
  // What the history holds, for a look from any thread.
  const EditHistory& history() const { return history_; }
  // The recording's length in bytes as last told; 0 before the first pass.
  int32_t recordingLength() const;

 private:
  // --- input (session_input.cpp) ---
  void key(const KeyPress& k);
  // A key for one of the editor's controls (or F, F1, ?), which reaches
  // the program neither as codes nor as text.
  void controlKey(const KeyPress& k, const KeyCommand& command);
  // The key's codes to the machine's keyboard, once the question at the
  // closing screen lets them go.
  void programsKey(const KeyPress& k);
  void text(const std::string& text);
  void button(const ButtonChanged& b);
  void wheel(const WheelTurned& w);
  void closeAsked();
  void signalled(int sig);
  void clickWheel();
  void followSound(std::optional<int64_t> heard);

  // --- the work (session_work.cpp) ---
  // A key (or its text) is about to reach the program: false when it is to
  // be held. At the closing screen with unsaved edits this asks first, as
  // closing does: Save saves and lets it go, Discard lets it go, Cancel or
  // a failed save holds it.
  bool lastKeyMayGo();
  // The window is to close: true when it may (nothing unsaved; or asked,
  // the edits saved or discarded), false when the user cancels or the save
  // chosen failed.
  bool mayClose();
  // The question asked before the edits could be lost.
  CloseAnswer ask();
  void undo();
  void redo();
  // Whether the program is at its closing screen, waiting for its last key.
  bool closing() const;
  // Whether the recording loaded is the first part of a longer file.
  // So is a recovered recording whose journal says it is.
  bool part() const { return started_ && (isPart(whole_, loadedBytes_) || recoveredPart_); }
  // The user discards the unsaved edits: the journal goes with the run.
  void discard();
  // The recovery journal is told the present state.
  void tellJournal();
  void showTitle();
  // Tells `text` in the title for a few seconds (work_policy's
  // kTitleNoticeTime), from the next turn on.
  void tellInTitle(std::string text);
  void showClosingNote(ClosingNote note);
  void tellPartOnce();
  // Says in a box, or on standard error when no box can be shown.
  void tell(const Box& box, const char* cannot);

  // --- saves (session_saves.cpp) ---
  bool save();
  // Writes `recording` as `wanted`, or in the data folder where the save
  // place says (host/edit/save_place.hpp); `size`, when given, gets the
  // size of the file written. A name Malvix `chosen` (and any in the data
  // folder) is never followed as a link nor written into.
  SaveOutcome savePlacedAs(const std::string& wanted, const std::vector<uint8_t>& recording,
                           bool voiceFile, bool chosen, const KeepWaiting& keepWaiting,
                           uint64_t* size = nullptr) const;
  // What a save asks while its target (a FIFO, a pipe, a device) does not
  // take the recording: the first time, a status line and the title say
  // so; it waits on until the user gives up or a termination signal comes.
  KeepWaiting waitingForUser(const std::string& target);
  void tellSaved(const SaveOutcome& outcome, const std::string& target, uint64_t size,
                 bool replacing);
  void showNoFreeName(const std::string& wanted);

  // --- Save As (session_save_as.cpp) ---
  // Asks the file chooser for a name, proposing where Ctrl+S saves now.
  void askSaveAs();
  // The chooser's answer, when one has come: a name chosen is saved as,
  // cancel does nothing, no chooser is said in a box and on standard error.
  void takeChosenFile();
  // `name` becomes where Ctrl+S saves, as -o would make it, and the
  // recording is saved there; a name -o would refuse is refused in a box.
  void saveAs(const std::string& name);

  // --- Open (session_open.cpp) ---
  // Asks the file chooser for a recording, in the input's folder.
  void askOpen();
  // After the question closing asks (Save, Discard, Cancel), the program
  // ends so that `path` is opened in its place; Cancel keeps it running.
  void open(const std::string& path);
  void showSaveOutcome(const SaveOutcome& outcome);
  SaveNames names() const;
  // Whether `name`, or the same file name in the data folder, holds
  // anything but a file of the user's that this run wrote.
  bool taken(const std::string& name) const;
  // Where Ctrl+S saves now.
  std::string saveName() const;
  // `path` as the user would find it: the whole path from the root.
  static std::string wholePath(const std::string& path);
  // Saves unsaved edits beside the input as a voice file (in the data
  // folder when that folder cannot be written), standard error saying
  // where, `why` heading its lines.
  void saveRecoveryCopy(const std::string& why);

  pc::HostPort& port_;
  UserInterface& ui_;

  // The input's side.
  ControlPlaces places_;
  ControlClicker clicker_;
  WheelBacklog wheel_;
  uint16_t buttons_ = 0;   // the mouse driver's buttons held on the picture
  bool textOwed_ = false;  // the text of a key taken for a control is still to come
  bool follow_ = false;
  pc::StatePort::View followView_;  // the view when the view was last clicked to follow
  bool followClicked_ = false;
  std::optional<int64_t> heard_;  // the player as read at the last turn

  // The work's side.
  std::string input_;   // the file edited, as the user named it
  std::string saveAs_;  // the user's own name for copies, or empty
  // What the file chooser is up for, if it is.
  std::optional<chooser::ChooserMode> chooserAsked_;
  std::optional<std::string> fileToOpen_;
  bool saveAsChosen_ = false;  // saveAs_ was chosen in the window
  std::vector<std::string> packageFolders_;
  std::string guide_;  // the user's guide's path, for the F1 box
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
  // Where this run last saved, the whole path, for the closing screen's
  // lines; empty before the first save.
  std::string lastSave_;
  // What the title tells for a few seconds, and what it told when last set.
  TitleNotice told_;
  std::string titleTold_;
  // A recovered state is yet to be put back: the title shows "*" already.
  std::atomic<bool> recoveryPending_{false};
  // What the title said when last set; titleSet_ false: to be set again.
  bool titleUnsaved_ = false;
  bool titlePart_ = false;
  std::string titleNotice_;
  bool titleSet_ = false;
  // What the title says of the journals at the start (facts.journal's
  // notice); a journal that cannot be written says so instead.
  std::string journalNotice_;
  // The recovery journal's writer (none without a journal), and the state
  // recovered from it, put back at the editor's first pass.
  std::unique_ptr<JournalWriter> journal_;
  std::optional<pc::EditorState> recovered_;
  bool recoveredPart_ = false;
};

}  // namespace host
