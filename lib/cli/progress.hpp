// Progress of a long piece of work, shown on a terminal: nothing for work
// that ends within about a second, nothing when the descriptor is not a
// terminal or the user asked for quiet, and never a wait (the line is
// written through a StatusLine). No share short of the end is left on the
// terminal: the line ends with the work's end (100 %) or is erased.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/cli/status_line.hpp"

namespace malvix::cli {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  // No line before the work has gone on this long; then one at most this often.
  static constexpr Clock::duration kFirstAfter = std::chrono::seconds(1);
  static constexpr Clock::duration kEvery = std::chrono::milliseconds(100);

  // Progress on the terminal on `fd` (standard error by the tools) when
  // `wanted`; the work starts now by `now`, the clock (tests give their own).
  Progress(int fd, bool wanted, std::function<Clock::time_point()> now = Clock::now);
  // Erases a line still shown.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Whether a line is due now: the work has gone on for kFirstAfter and the
  // last line is kEvery old. Always false when nothing is shown.
  bool due();
  // Shows `text` in place of the last line.
  void show(std::string_view text);
  // Shows `text` as the last line, if a line was shown, and ends it: the
  // work's end, 100 %, stays on the terminal rather than the last share.
  void endWith(std::string_view text);
  // Erases the line, if one was shown, so that the next line (another
  // step's progress, or why the work stopped) starts in its place.
  void clear();

  // "LABEL  37%" when the total is known, "LABEL  1.5 MB" (of `done` bytes)
  // otherwise.
  static std::string text(std::string_view label, uint64_t done, std::optional<uint64_t> total);

 private:
  StatusLine line_;
  bool wanted_;
  std::function<Clock::time_point()> now_;
  Clock::time_point start_;
  std::optional<Clock::time_point> last_;
  bool shown_ = false;
};

}  // namespace malvix::cli
