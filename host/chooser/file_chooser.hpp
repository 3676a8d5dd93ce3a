// The file chooser for Save As and Open: asks the desktop's own dialog on a
// thread of its own, so that the window's loop goes on, and hands the
// answer over when the loop polls for it.
//
//   FileChooser chooser;                       // one for the window's life
//   ChooserRequest request{ChooserMode::kSave, "Save the recording as",
//                          "/home/me/takes", "talk-edited.wav", xWindowId,
//                          saveFilters("talk-edited.wav")};
//   if (!chooser.ask(request, wakeTheLoop)) { /* one is open already */ }
//   ...
//   if (auto answer = chooser.poll()) { /* once a turn: chosen, cancelled,
//                                          failed or unavailable */ }
//
// The ways, in order (host/chooser/chooser_way.hpp): the XDG desktop
// portal's FileChooser over the session bus, zenity's GTK chooser when it
// is on PATH, else an answer that no chooser is here, with one line saying
// how to give the name instead. Nothing here uses SDL.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/chooser/chooser_request.hpp"
#include "host/chooser/stop_signal.hpp"

namespace host::chooser {

// Where the chooser finds its ways; by default the user's.
struct ChooserSetup {
  // The D-Bus address of the session bus; empty: the user's own
  // (DBUS_SESSION_BUS_ADDRESS, else the runtime folder's bus).
  std::string busAddress;
  // The folders searched for zenity, as PATH gives them; nullopt: PATH's.
  std::optional<std::string> searchPath;
};

class FileChooser {
 public:
  explicit FileChooser(const ChooserSetup& setup = {});
  // Closes a dialog still open (the portal's request closed, zenity ended
  // and reaped) and waits for the chooser's thread: never for the user.
  ~FileChooser();
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;

  // Starts asking for `request` on a thread of its own and returns at once;
  // `wake`, when given, is called on that thread once the answer is there
  // (the window wakes its loop with it). False, and nothing started, while
  // a request is open. A thread the system cannot start is an answer at
  // once, a failure, `wake` called before `ask` returns.
  bool ask(const ChooserRequest& request, const std::function<void()>& wake = {});

  // Whether a request is open: asked, and its answer not yet taken.
  bool isOpen() const;

  // The answer, handed over once, when it has come; nullopt while the
  // dialog is still up or when nothing was asked.
  std::optional<ChooserAnswer> poll();

 private:
  // Hands `given` over for poll() and calls `wake`.
  void answer(ChooserAnswer given, const std::function<void()>& wake);

  std::string zenity_;  // zenity's path; empty when it is not on the path
  std::string busAddress_;
  StopSignal stop_;
  mutable std::mutex mutex_;
  bool open_ = false;                    // guarded by mutex_
  std::optional<ChooserAnswer> answer_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace host::chooser
