// The play cursor: where the host port reports the player through the
// probe the window's main installs, which column of the wave area shows
// the sample heard, and the adapter's marker drawn over the picture and
// under the pointer, the screen's contents left as they are.
#include "host/picture/play_cursor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "digitize/vpmod.hpp"
#include "host/app/player_probe.hpp"
#include "host/headless/headless.hpp"
#include "malvix/layout.hpp"
#include "platform/api/edit_state.hpp"
#include "platform/host_port.hpp"
#include "platform/machine.hpp"

namespace {

constexpr uint64_t kClocksPerSample = 72;

// A far pointer as the player holds one: segment * 65536 + offset.
constexpr uint32_t packed(uint16_t seg, uint16_t off) {
  return uint32_t{seg} << 16 | off;
}

// The player's state, as its variables hold it, and what the port reports.
struct PlayerState {
  const char* what;
  uint16_t playing;
  uint16_t streamMode;
  uint32_t ringStart;
  uint32_t playPtr;
  uint8_t bitIndex;
  std::optional<int64_t> position;
};

void setPlayer(const PlayerState& s) {
  namespace vp = malvix::vpmod;
  vp::Reset();
  vp::PLAYING = s.playing;
  vp::STREAM_MODE = s.streamMode;
  vp::RING_START = s.ringStart;
  vp::PLAY_PTR = s.playPtr;
  vp::BIT_INDEX = s.bitIndex;
}

TEST(PlayCursor, ThePortReportsTheNextSampleThePlayerPlaysFromTheBuffer) {
  const PlayerState states[] = {
      {"not playing", 0, 0, packed(0x2000, 8), packed(0x2000, 0x10), 3, std::nullopt},
      {"at the recording's first sample", 1, 0, packed(0x2000, 8), packed(0x2000, 8), 0, 0},
      {"bit 5 of the first byte", 1, 0, packed(0x2000, 8), packed(0x2000, 8), 5, 5},
      {"1000 bytes in, its last bit", 1, 0, packed(0x2000, 8), packed(0x2000, 0x3F0), 7, 8007},
      {"in the next 64 KiB", 1, 0, packed(0x2000, 8), packed(0x3000, 0x10), 2,
       (0x10000 + 8) * 8 + 2},
      {"the first byte by another segment", 1, 0, packed(0x2000, 0x100), packed(0x2010, 0), 1, 1},
      {"playing a file's stream", 1, 1, packed(0x2000, 8), packed(0x2000, 0x10), 3, std::nullopt},
      {"stopped after a file's stream", 0, 1, packed(0x2000, 8), packed(0x2000, 8), 0,
       std::nullopt},
  };
  host::Headless headless;
  // No probe: nothing, though the player plays.
  setPlayer(states[3]);
  EXPECT_EQ(headless.port().playerPosition(), std::nullopt);

  host::installPlayerProbe(headless.port());
  for (const PlayerState& s : states) {
    SCOPED_TRACE(s.what);
    setPlayer(s);
    EXPECT_EQ(headless.port().playerPosition(), s.position);
  }
  EXPECT_EQ(headless.port().waveArea(),
            (pc::WaveArea{malvix::kWaveColumns, malvix::kWaveArea.top, malvix::kMarkLineBottom}));

  // Taken away: nothing again.
  setPlayer(states[3]);
  ASSERT_EQ(headless.port().playerPosition(), 8007);
  headless.port().setPlayerProbe(nullptr, {});
  EXPECT_EQ(headless.port().playerPosition(), std::nullopt);
  malvix::vpmod::Reset();
}

// The sample heard as a turn reads it: the port's player, `behind` clocks
// back.
std::optional<int64_t> heard(host::Headless& headless, uint64_t behind) {
  const std::optional<int64_t> next = headless.port().playerPosition();
  return next ? std::optional(host::heardSample(*next, behind)) : std::nullopt;
}

TEST(PlayCursor, TheMarkerStandsWhereThePortReportsThePlayerInTheView) {
  host::Headless headless;
  headless.port().setPlayerProbe([] { return std::optional<int64_t>{8000 + 125}; },
                                 {640, 101, 249});
  pc::show_edit_view(8000, 8000);  // 12 samples a column
  const pc::HostPort::Marker m = host::playCursorMarker(heard(headless, 0), headless.port());
  EXPECT_EQ(m.x, 10);
  EXPECT_EQ(m.top, 101);
  EXPECT_EQ(m.bottom, 249);
  EXPECT_EQ(m.colour, host::kPlayCursorColour);
  EXPECT_TRUE(host::playCursorMayMove(heard(headless, 0), headless.port()));
  // The sound 126 samples behind: heard before the view, still to come.
  EXPECT_EQ(host::playCursorMarker(heard(headless, 126 * kClocksPerSample), headless.port()).x, -1);
  EXPECT_TRUE(host::playCursorMayMove(heard(headless, 126 * kClocksPerSample), headless.port()));
  // Past the view's end: gone, and it cannot come back in this view.
  pc::show_edit_view(0, 8000);
  EXPECT_EQ(host::playCursorMarker(heard(headless, 0), headless.port()).x, -1);
  EXPECT_FALSE(host::playCursorMayMove(heard(headless, 0), headless.port()));
  // Not playing: nothing.
  headless.port().setPlayerProbe([] { return std::optional<int64_t>{}; }, {640, 101, 249});
  pc::show_edit_view(8000, 8000);
  EXPECT_EQ(host::playCursorMarker(heard(headless, 0), headless.port()).x, -1);
  EXPECT_FALSE(host::playCursorMayMove(heard(headless, 0), headless.port()));
}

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
    EXPECT_EQ(host::playCursorColumn(host::heardSample(c.next, c.behind), c.view, 640), c.column);
  }
  // Past the view's end it cannot come back without a change of the view.
  EXPECT_FALSE(host::playCursorPassed(host::heardSample(16000, 0), {8000, 8000}));
  EXPECT_TRUE(host::playCursorPassed(host::heardSample(16001, 0), {8000, 8000}));
  EXPECT_FALSE(host::playCursorPassed(host::heardSample(16001, kClocksPerSample), {8000, 8000}));
  EXPECT_FALSE(host::playCursorPassed(host::heardSample(100, 0), {8000, 8000}));  // still to come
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

  machine.video().setMode(pc::VideoMode::kGraphics);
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
