// Writes the editor's latest state to its recovery journal on a thread of
// its own, so that neither the editor's pass nor playback ever waits for
// the disk: the keeper tells it each state (cheap: the recording is shared,
// not copied), and the thread writes the latest at most once a
// kJournalInterval (latest wins: a burst of changes is one write), or
// removes the journal once nothing is unsaved (journal_policy.hpp). It
// holds the journal's owner lock, if given one, and lets it go (removing
// the owner file) after its last word.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/edit/journal_file.hpp"
#include "host/edit/journal_owner.hpp"
#include "host/edit/journal_policy.hpp"

namespace host {

class JournalWriter {
 public:
  // Writes folder/name for edits of `input`. A journal already there (one
  // given back) stays until a state says what to do with it.
  JournalWriter(std::string folder, std::string name, JournalInput input,
                std::chrono::milliseconds interval = kJournalInterval,
                std::shared_ptr<JournalLock> owner = nullptr);
  // Ends as `end` says: the latest state written at once, or the journal
  // removed (keepsJournal).
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // The editor's state now, and whether it holds unsaved edits. Any thread.
  void told(const pc::EditorState& state, bool unsaved);
  // How the run ends; the last word before the destructor.
  void ending(RunEnd end);
  // Whether the recording is the first part of a longer input (the
  // journal says so). Any thread, before the first state is told.
  void partOfInput(bool part);

  std::string path() const { return folder_ + "/" + name_; }
  // Why the last write or removal failed (the edits are not being kept),
  // empty once one succeeds. Any thread.
  std::string trouble() const;

 private:
  void run();
  // Carries out one step outside the lock; false once stopping.
  void carryOut(JournalStep step, const Journal& journal);

  const std::string folder_;
  const std::string name_;
  const JournalInput input_;
  const std::chrono::milliseconds interval_;
  std::shared_ptr<JournalLock> owner_;
  mutable std::mutex troubleLock_;
  std::string trouble_;

  std::mutex lock_;
  std::condition_variable wake_;
  pc::EditorState latest_;
  bool unsaved_ = false;
  bool told_ = false;   // since the last step
  bool heard_ = false;  // ever
  bool stopping_ = false;
  bool part_ = false;
  RunEnd end_ = RunEnd::kClean;
  // The writer thread's own.
  bool there_;
  bool folderMade_ = false;
  std::chrono::steady_clock::time_point lastWrite_{};
  std::thread thread_;
};

}  // namespace host
