/*
 * Keeps the editor's recovery journal up to date from a thread of its own. told, ending and
 * partOfInput only record values under lock_ and wake the thread. run reads those values under the
 * same lock and asks journalStep what to do, then copies a Journal and unlocks before carryOut
 * touches the disk. The destructor sets stopping_, wakes the thread and joins it, so run takes one
 * last step chosen by keepsJournal, and only then releases the owner lock.
 */
#include "host/edit/journal_writer.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>

#include "host/edit/journal_store.hpp"

namespace host {

JournalWriter::JournalWriter(std::string folder, std::string name, JournalInput input,
                             std::chrono::milliseconds interval, std::shared_ptr<JournalLock> owner)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      input_(std::move(input)),
      interval_(interval),
      owner_(std::move(owner)) {
  struct stat st {};
  // This is checked before the thread starts, so run's first step knows whether a journal given
  // back is already on disk; after that, carryOut alone changes there_.
  there_ = ::stat(path().c_str(), &st) == 0;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    // The editor goes on without its journal: signals and closing still
    // save a copy.
    std::fprintf(stderr, "malvix: no recovery journal: cannot start its thread (%s)\n",
                 e.code().message().c_str());
  }
}

JournalWriter::~JournalWriter() {
  {
    std::lock_guard guard(lock_);
    // stopping_ is set under lock_ so that run cannot miss it between its check and its wait.
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  // The owner lock is released only after the join, so it is held until the last write or removal
  // has finished.
  if (owner_) owner_->release();
}

std::string JournalWriter::trouble() const {
  std::lock_guard guard(troubleLock_);
  return trouble_;
}

void JournalWriter::told(const pc::EditorState& state, bool unsaved) {
  {
    std::lock_guard guard(lock_);
    latest_ = state;
    unsaved_ = unsaved;
    told_ = true;
    // heard_ stays true for good, while run clears told_ at each step.
    heard_ = true;
  }
  wake_.notify_one();
}

void JournalWriter::ending(RunEnd end) {
  std::lock_guard guard(lock_);
  end_ = end;
}

void JournalWriter::partOfInput(bool part) {
  std::lock_guard guard(lock_);
  part_ = part;
}

void JournalWriter::run() {
  std::unique_lock guard(lock_);
  for (;;) {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - lastWrite_);
    JournalStep step = journalStep(told_, unsaved_, there_, since, interval_);
    if (stopping_) {
      // The last word: what the end keeps, written at once; nothing before
      // the editor's first state (a journal given back stays).
      if (!heard_) {
        step = JournalStep::kNothing;
      } else if (keepsJournal(end_, unsaved_)) {
        step = told_ ? JournalStep::kWrite : JournalStep::kNothing;
      } else {
        step = JournalStep::kRemove;
      }
      // The journal is copied while the lock is still held, because told may replace latest_ as
      // soon as the lock is released.
      const Journal journal{input_, latest_, part_};
      guard.unlock();
      carryOut(step, journal);
      return;
    }
    if (step == JournalStep::kNothing) {
      told_ = false;
      wake_.wait(guard);
      continue;
    }
    if (step == JournalStep::kWait) {
      // This sleeps out the rest of the interval. For example, with a 2000 ms interval and 500 ms
      // since the last write, it waits 1500 ms, unless told or the destructor wakes it sooner.
      wake_.wait_for(guard, interval_ - since);
      continue;
    }
    told_ = false;
    const Journal journal{input_, latest_, part_};
    guard.unlock();
    carryOut(step, journal);
    guard.lock();
  }
}

void JournalWriter::carryOut(JournalStep step, const Journal& journal) {
  std::string error;
  if (step == JournalStep::kWrite) {
    // The time is stamped before the attempt, so a failed write is also tried again only after a
    // full interval.
    lastWrite_ = std::chrono::steady_clock::now();
    // Once the folder has been made, it is not made again; after a failure it is tried again on
    // the next write.
    if (!folderMade_) folderMade_ = makeJournalFolder(folder_, error);
    const bool ok = folderMade_ && writeJournalFile(folder_, name_, encodeJournal(journal), error);
    if (ok) there_ = true;
    if (!ok) std::fprintf(stderr, "malvix: cannot write the recovery journal: %s\n", error.c_str());
    std::lock_guard guard(troubleLock_);
    trouble_ = ok ? "" : error;
  } else if (step == JournalStep::kRemove && there_) {
    if (removeJournalFile(folder_, name_, error)) {
      there_ = false;
    } else {
      std::fprintf(stderr, "malvix: cannot remove the recovery journal: %s\n", error.c_str());
    }
  }
}

}  // namespace host
