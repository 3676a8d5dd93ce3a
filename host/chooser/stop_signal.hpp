// A stop raised by one thread and seen by another that polls descriptors:
// an eventfd that becomes readable once raised, so that a way waiting on a
// dialog (a pipe, a bus) also wakes for the stop.
#pragma once

#include <atomic>

namespace host::chooser {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Raises the stop; it stays raised. Safe from any thread.
  void raise();
  // Whether it was raised.
  bool raised() const { return raised_.load(); }
  // The descriptor to poll for reading: readable once raised; -1 when no
  // eventfd could be made (then only raised() tells).
  int fd() const { return fd_; }

 private:
  int fd_;
  std::atomic<bool> raised_{false};
};

}  // namespace host::chooser
