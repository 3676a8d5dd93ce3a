// The C runtime's process services: exit with its registered handlers,
// abort, and the SIGABRT hook abort raises first.
#pragma once

#include <cstddef>
#include <vector>

namespace pc {

class Dos;

// Unwinds the program's stack when the process ends; the machine's runner
// catches it and reports `status` as the exit status.
struct ProgramExit {
  int status;
};

class Runtime {
 public:
  // The runtime's table of exit handlers holds 32 entries.
  static constexpr std::size_t kMaxExitHandlers = 32;
  using Handler = void (*)();

  // `dos`: where exit closes the files and abort writes its message.
  explicit Runtime(Dos& dos) : dos_(dos) {}

  int atexit(Handler handler);
  // Runs the exit handlers, the last registered first, closes the files and
  // ends the process.
  [[noreturn]] void exit(int status);
  // Raises SIGABRT, then writes "Abnormal program termination" and CR LF on
  // the standard error handle and ends the process with status 3, without
  // running the exit handlers.
  [[noreturn]] void abort();

  // Whether the program ended by abort().
  bool aborted() const { return aborted_; }

  // The SIGABRT handler (null: default action).
  Handler setAbortHandler(Handler handler);

 private:
  Dos& dos_;
  std::vector<Handler> handlers_;
  Handler abortHandler_ = nullptr;
  bool exiting_ = false;
  bool aborted_ = false;
};

}  // namespace pc
