// A line on a terminal, written without ever waiting. The user may pause
// the terminal's output (Ctrl-S) or nobody may read it: a text the
// terminal cannot take at once is dropped, or cut short, and the next one
// shows in its place. What shows it must never hold up the work it
// reports on (voiplay's sound, a conversion).
#pragma once

#include <string_view>

namespace malvix::cli {

class StatusLine {
 public:
  // Shows on the terminal on descriptor `fd`, through a description of that
  // terminal of its own that never waits; the descriptor itself, shared
  // with the shell, keeps its flags. Shows nothing when `fd` is not a
  // terminal or the terminal cannot be opened again.
  explicit StatusLine(int fd);
  ~StatusLine();
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  bool shown() const { return fd_ >= 0; }
  // Writes what the terminal takes of `text` now.
  void write(std::string_view text) const;

 private:
  int fd_ = -1;
};

}  // namespace malvix::cli
