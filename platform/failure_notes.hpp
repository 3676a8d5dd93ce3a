// What the machine saw go wrong that a program may end on: a file that did
// not open or could not be read, a block of memory the heap could not give,
// a mouse driver that is not there, a processor too old. Each service notes
// a failure it answers in one line, in the user's terms (the host's real
// path of a file, the bytes asked for and free); when the program then ends
// by abort(), whose message says nothing of the cause, the host tells the
// user the last one.
#pragma once

#include <mutex>
#include <string>

namespace pc {

class FailureNotes {
 public:
  void note(std::string what) {
    const std::lock_guard guard(lock_);
    last_ = std::move(what);
  }
  // The last failure noted; empty when there was none.
  std::string last() const {
    const std::lock_guard guard(lock_);
    return last_;
  }

 private:
  mutable std::mutex lock_;
  std::string last_;
};

}  // namespace pc
