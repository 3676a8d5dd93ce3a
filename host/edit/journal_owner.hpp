// A journal's owner on disk: NAME.mvj.owner beside journal NAME.mvj, naming
// the run that writes it and locked by that run (flock, which a second
// open, in this process too, cannot take) for as long as it runs. A kill
// lets the lock go with the process: an owner file that can be locked
// belongs to a run that is gone.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/edit/journal_policy.hpp"

namespace host {

// This process as a journal's owner: its process id, host, user and the
// time it first asked.
const JournalOwner& thisRun();

class JournalLock {
 public:
  JournalLock(std::string folder, std::string journal, int fd);
  // Lets the lock go and removes the owner file (release).
  ~JournalLock();
  JournalLock(const JournalLock&) = delete;
  JournalLock& operator=(const JournalLock&) = delete;

  // Removes the owner file, then lets the lock go; once.
  void release();
  const std::string& journal() const { return journal_; }

 private:
  std::string folder_;
  std::string journal_;
  int fd_;
};

// What came of trying to own journal `journal` in `folder`.
struct OwnAttempt {
  std::unique_ptr<JournalLock> lock;  // taken: this run owns it now
  // Not taken: the live run that owns it (when its owner file says), or
  // why it could not be tried (`error`).
  std::optional<JournalOwner> liveOwner;
  std::string error;
  // The name is held by something not the user's own file (a link, a
  // FIFO, another's file): another name will do.
  bool notOurs = false;
};
// Takes the lock of `journal`, writing `owner` into its owner file
// (created 0600 when missing), unless a live run holds it.
OwnAttempt ownJournal(const std::string& folder, const std::string& journal,
                      const JournalOwner& owner);

// What the owner file of `journal` says, and whether that run still runs
// (its lock is held). Takes no lock that it keeps, and removes nothing.
struct OwnerNow {
  std::optional<JournalOwner> owner;
  bool running = false;
};
OwnerNow ownerNow(const std::string& folder, const std::string& journal);

}  // namespace host
