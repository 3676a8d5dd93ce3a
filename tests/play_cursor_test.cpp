// The play cursor: which column of the wave area shows the sample heard,
// and the adapter's marker drawn over the picture and under the pointer,
// the screen's contents left as they are.
#include "host/picture/play_cursor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/host_port.hpp"
#include "platform/machine.hpp"

namespace {

constexpr uint64_t kClocksPerSample = 72;

TEST(PlayCursor, TheColumnOfTheSampleHeardInTheView) {
  struct Case {
    const char* what;
    int64_t next;     // the next sample the player plays
    uint64_t behind;  // PIT clocks the time is ahead of the sound
    pc::StatePort::View view;
    std::optional<int> column;
  };
  const Case cases[] = {
      {"the view's first sample", 8000, 0, {8000, 8000}, 0},
      {"12 samples a column (8000 / 640, rounded down)", 8000 + 125, 0, {8000, 8000}, 10},
      {"the sound lags: 100 samples back", 8000 + 125, 100 * kClocksPerSample, {8000, 8000}, 2},
      {"a part of a sample's clocks counts no sample", 100, 71, {0, 8000}, 8},
      {"heard before the view", 7999, 0, {8000, 8000}, std::nullopt},
      {"queued in view but heard before it",
       8010,
       20 * kClocksPerSample,
       {8000, 8000},
       std::nullopt},
      {"the view's last sample", 16000, 0, {8000, 8000}, std::nullopt},  // column 640
      {"after the view", 16001, 0, {8000, 8000}, std::nullopt},
      {"narrower than the columns: a sample a column", 300, 0, {0, 320}, 300},
      {"the widest view", 64000 - 100, 0, {0, 64000}, 639},
      {"before the recording's start", 10, 20 * kClocksPerSample, {0, 8000}, std::nullopt},
      {"before the editor's first pass", 10, 0, {0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::playCursorColumn(c.next, c.behind, c.view, 640), c.column);
  }
  // Past the view's end it cannot come back without a change of the view.
  EXPECT_FALSE(host::playCursorPassed(16000, 0, {8000, 8000}));
  EXPECT_TRUE(host::playCursorPassed(16001, 0, {8000, 8000}));
  EXPECT_FALSE(host::playCursorPassed(16001, kClocksPerSample, {8000, 8000}));
  EXPECT_FALSE(host::playCursorPassed(100, 0, {8000, 8000}));  // still to come
}

TEST(PlayCursor, TheMarkerIsDrawnOverTheGraphicsPictureOnly) {
  pc::Machine machine;
  pc::HostPort port(machine);
  std::vector<uint32_t> plain(static_cast<std::size_t>(pc::HostPort::kWidth) *
                              pc::HostPort::kHeight);
  std::vector<uint32_t> marked = plain;
  const pc::HostPort::Marker marker{100, 101, 249, 11};

  // Text mode: nothing.
  port.render(plain.data(), false);
  port.render(marked.data(), false, marker);
  EXPECT_EQ(marked, plain);

  machine.video().setMode(pc::VideoMode::Graphics);
  port.render(plain.data(), false);
  port.render(marked.data(), false, marker);
  std::size_t differ = 0;
  for (int y = 0; y < pc::HostPort::kHeight; ++y) {
    for (int x = 0; x < pc::HostPort::kWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * pc::HostPort::kWidth + x;
      if (marked[i] == plain[i]) continue;
      ++differ;
      EXPECT_EQ(x, 100);
      EXPECT_TRUE(y >= 101 && y <= 249) << y;
      EXPECT_EQ(marked[i], pc::kEgaPalette[11]);
    }
  }
  EXPECT_EQ(differ, 149u);
  // Off the screen: nothing.
  port.render(marked.data(), false, pc::HostPort::Marker{640, 0, 349, 11});
  EXPECT_EQ(marked, plain);
  // The screen itself is left as it was.
  pc::Video::Contents contents;
  port.copyScreen(contents);
  for (const auto& row : contents.pixels) EXPECT_EQ(std::count(row.begin(), row.end(), 11), 0);
}

}  // namespace
