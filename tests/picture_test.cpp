// The waveform the picture measure computes against the editor's own
// drawing of the same bits, and the measure itself on made-up pictures.
#include "lib/encode/picture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "malvix/display/display.hpp"
#include "platform/machine.hpp"
#include "tests/program_setup.hpp"

namespace {

namespace encode = malvix::encode;
using Bytes = std::vector<std::uint8_t>;

// The path the editor draws: its moveto and lineto calls.
std::vector<std::string> drawnPath(const Bytes& bytes, std::int32_t offset, std::int32_t scale) {
  auto m = testing_support::startProgram(bytes, 100);
  std::int32_t mark[malvix::kMarks] = {0, static_cast<std::int32_t>(bytes.size()), 0, 0, 0, 0};
  m->callLog().enable(true);
  malvix::Display_Wave(offset, scale, mark);
  std::vector<std::string> path;
  for (const std::string& e : m->callLog().take()) {
    if (e.starts_with("moveto(") || e.starts_with("lineto(")) path.push_back(e);
  }
  return path;
}

// The same path from the computed trace: the wave area's bottom is y 250.
std::vector<std::string> computedPath(const Bytes& bytes, std::int32_t offset, std::int32_t scale) {
  const encode::Screen s = encode::screenTrace(bytes, offset, scale);
  std::vector<std::string> path;
  char text[64];
  if (scale < encode::kViewColumns) return path;
  std::snprintf(text, sizeof text, "moveto(0,%d)", 250 - s.startLevel);
  path.emplace_back(text);
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    std::snprintf(text, sizeof text, "lineto(%zu,%d)", c + 1, 250 - s.columns[c].height);
    path.emplace_back(text);
  }
  return path;
}

Bytes repeated(std::initializer_list<std::pair<std::uint8_t, std::size_t>> parts) {
  Bytes out;
  for (const auto& [value, count] : parts) out.insert(out.end(), count, value);
  return out;
}

// Bits from x' = 1664525 x + 1013904223 mod 2^32: a burst of noise.
Bytes noise(std::size_t count, std::uint32_t seed) {
  Bytes out(count);
  for (std::uint8_t& b : out) {
    seed = 1664525u * seed + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

Bytes burstPauseBurst() {
  Bytes out = noise(3000, 7);
  out.insert(out.end(), 4000, 0x00);
  const Bytes second = noise(3000, 9);
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

TEST(PictureTrace, IsThePathTheEditorDraws) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::int32_t offset, scale;
  };
  const Case cases[] = {
      {"runs of zeros and ones", repeated({{0x00, 900}, {0xFF, 2000}, {0x00, 500}}), 0, 64000},
      {"runs, opening view", repeated({{0x00, 300}, {0xFF, 300}, {0x0F, 300}}), 0, 8000},
      {"runs, pre-roll into a run", repeated({{0x00, 900}, {0xFF, 2000}}), 7000, 8000},
      {"alternation 0101", repeated({{0x55, 9000}}), 0, 64000},
      {"alternation 0011 narrowest", repeated({{0x33, 400}}), 0, 640},
      {"alternation into zeros", repeated({{0xAA, 500}, {0x00, 500}}), 1000, 1000},
      {"pause between bursts", burstPauseBurst(), 0, 64000},
      {"pause between bursts, second screen", burstPauseBurst(), 32000, 32000},
      {"pause between bursts, 2000", burstPauseBurst(), 24000, 2000},
      {"ends within a column", repeated({{0x0F, 777}}), 0, 64000},
      {"too narrow to draw", repeated({{0x00, 100}}), 0, 639},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> drawn = drawnPath(c.bytes, c.offset, c.scale);
    EXPECT_EQ(computedPath(c.bytes, c.offset, c.scale), drawn);
    if (c.scale >= encode::kViewColumns) {
      EXPECT_GT(drawn.size(), 2u);
    }
  }
}

TEST(PictureTrace, PagesStepAWholeScreen) {
  const Bytes bytes = burstPauseBurst();  // 80,000 samples
  const std::vector<encode::Screen> pages = encode::pagedTrace(bytes, 32000);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[1].columns.front().begin, 32000);
  EXPECT_EQ(pages[2].columns.front().begin, 64000);
  EXPECT_EQ(pages[1].columns[1].end - pages[1].columns[1].begin, 50);
  // 64,001 + 319 columns of 50: the last whole column before the end.
  EXPECT_EQ(pages[2].columns.back().end, 79951);
}

// A source that speaks (a tone) in its first and last 3000 samples of each
// 10,000, silent between: the picture of bits that follow it, and of bits
// that do not.
std::vector<float> tonesAndPauses(std::size_t count) {
  std::vector<float> x(count, 0.0f);
  for (std::size_t n = 0; n < count; ++n) {
    if (n % 10000 < 3000 || n % 10000 >= 7000) x[n] = (n / 8) % 2 == 0 ? 0.5f : -0.5f;
  }
  return x;
}

TEST(PictureScore, TellsAPictureThatFollowsTheSpeechFromOneThatDoesNot) {
  const std::vector<float> source = tonesAndPauses(80000);
  // Bits following the source: mostly ones in speech, the level low;
  // zeros in pauses, the level at the top.
  Bytes follows(10000);
  for (std::size_t i = 0; i < follows.size(); ++i) {
    follows[i] = source[i * 8] != 0.0f ? 0x77 : 0x00;
  }
  const auto good = encode::pictureScore(follows, source, encode::kWidestView);
  ASSERT_TRUE(good);
  EXPECT_GT(*good, 0.95);
  // The same alternation throughout: a flat picture but for each screen's
  // first step off the bottom, nothing told.
  const auto flat = encode::pictureScore(Bytes(10000, 0x55), source, encode::kWidestView);
  ASSERT_TRUE(flat);
  EXPECT_LT(*flat, 0.51);
  // Without a pause, or without speech, there is nothing to tell.
  EXPECT_FALSE(encode::pictureScore(follows, std::vector<float>(80000, 0.5f), 64000));
  EXPECT_FALSE(encode::pictureScore(follows, std::vector<float>(80000, 0.0f), 64000));
}

}  // namespace
