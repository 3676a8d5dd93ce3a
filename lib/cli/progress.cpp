/*
 * Shows a terminal progress line only after the work has run a while and then at a limited pace,
 * and tracks whether a line is on screen so that clear, endWith and the destructor touch the
 * terminal only then. When the StatusLine has no terminal, wanted_ is false and every method does
 * nothing.
 */
#include "lib/cli/progress.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace malvix::cli {

Progress::Progress(int fd, bool wanted, std::function<Clock::time_point()> now)
    : line_(fd), wanted_(wanted && line_.shown()), now_(std::move(now)), start_(now_()) {}

Progress::~Progress() {
  clear();
}

bool Progress::due() {
  if (!wanted_) return false;
  const Clock::time_point t = now_();
  // With start at 0, the first true comes at 1 s or later; one at 1.05 s holds the next back until
  // 1.15 s.
  if (t - start_ < kFirstAfter || (last_ && t - *last_ < kEvery)) return false;
  last_ = t;
  return true;
}

void Progress::show(std::string_view text) {
  if (!wanted_) return;
  // Back to the line's start, the text, the rest of the old line erased.
  line_.write("\r" + std::string(text) + "\x1B[K");
  shown_ = true;
}

void Progress::endWith(std::string_view text) {
  if (!shown_) return;
  show(text);
  line_.write("\n");
  shown_ = false;
}

void Progress::clear() {
  if (!shown_) return;
  line_.write("\r\x1B[K");
  shown_ = false;
}

std::string Progress::text(std::string_view label, uint64_t done, std::optional<uint64_t> total) {
  char amount[48];
  if (total && *total > 0) {
    // The share is clamped to the total and truncated, so 370 of 1000 shows " 37%" and 999 of 1000
    // shows " 99%", never 100 % before the end.
    const double share = static_cast<double>(std::min(done, *total)) / static_cast<double>(*total);
    std::snprintf(amount, sizeof amount, "%3d%%", static_cast<int>(share * 100.0));
  } else {
    // 1500000 bytes show as "1.5 MB".
    std::snprintf(amount, sizeof amount, "%.1f MB", static_cast<double>(done) / 1e6);
  }
  return std::string(label) + "  " + amount;
}

}  // namespace malvix::cli
