// What the machine saw go wrong that a program may end on: a file that did
// not open or could not be read, a block of memory the heap could not give,
// a mouse driver that is not there, a processor too old. Each service notes
// a failure it answers: its kind, for a host that decides what to say by
// it, and one line in the user's terms (the host's real path of a file, the
// bytes asked for and free); when the program then ends by abort(), whose
// message says nothing of the cause, the host tells the user the last one.
#pragma once

#include <mutex>
#include <string>

namespace pc {

enum class FailureKind {
  kNone,           // nothing was noted
  kFileNotFound,   // a file to open is not there (DOS error 2)
  kFileNotOpened,  // a file did not open for another reason: its name, a folder, access
  kFileNotRead,    // a read from an open file failed
  kMemoryRefused,  // the far heap refused a block (an empty file asks for none)
  kNoMouseDriver,  // the mouse driver's vector is empty
  kOldProcessor,   // the processor is an 8086
};

struct Failure {
  FailureKind kind = FailureKind::kNone;
  // The name the program gave DOS, for a file that did not open.
  std::string dosName;
  // In one line, in the user's terms; empty for None.
  std::string text;
};

class FailureNotes {
 public:
  void note(Failure failure) {
    const std::lock_guard guard(lock_);
    last_ = std::move(failure);
  }
  // The last failure noted; kind None when there was none.
  Failure last() const {
    const std::lock_guard guard(lock_);
    return last_;
  }

 private:
  mutable std::mutex lock_;
  Failure last_;
};

}  // namespace pc
