// A bounded soak: random clicks all over the editor screen while a
// recording plays on a timer thread of its own. After every pass the marks,
// the length and the memory outside the voice buffer must be as they
// should. MALVIX_SOAK_SECONDS sets how long (default 20).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "digitize/vpmod.hpp"
#include "tests/editor_fixture.hpp"

namespace {

using namespace malvix;
using testing_support::EditorFixture;

struct Soak : EditorFixture {};

TEST_F(Soak, RandomClicksWhilePlaying) {
  const char* env = std::getenv("MALVIX_SOAK_SECONDS");
  const int seconds = env != nullptr ? std::atoi(env) : 20;
  boot(std::vector<uint8_t>(40000, 0x5A), 20000);
  ASSERT_EQ(PVOICE_INIT(), 0);
  // A guard block right after the buffer (the heap hands out the next
  // block there), filled with a pattern no operation writes.
  const FarPtr guardBlock = farmalloc(64);
  const uint32_t guard = pc::linearAddress(guardBlock);
  ASSERT_EQ(guard, Buf.linear() + static_cast<uint32_t>(Buf_Len) + 16);
  for (uint32_t i = 0; i < 64; ++i) m->memory().write(guard + i, 0xC3);
  const std::size_t blocks = m->heap().blocksInUse();

  std::atomic<bool> done{false};
  std::thread timer([&] {
    while (!done) m->clock().advance(72 * 40);
  });
  uint32_t seed = 2026;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  long passes = 0;
  while (std::chrono::steady_clock::now() < end) {
    // Avoid the title box: it would end the editor.
    int x = static_cast<int>(next(640));
    const int y = static_cast<int>(next(350));
    if (x < 169 && y <= 22) x += 200;
    const auto buttons = static_cast<uint16_t>(1 + next(7));
    press(x, y, buttons);
    ASSERT_FALSE(pass());
    if (next(4) == 0) {
      ASSERT_FALSE(pass());  // held: the operation again
    }
    press(x, y, 0);
    ASSERT_FALSE(pass());
    ++passes;
    for (int32_t mark : e.Mark) {
      ASSERT_GE(mark, 0);
      ASSERT_LE(mark, Play_Len);
    }
    ASSERT_LE(Play_Len, Buf_Len);
    ASSERT_TRUE(Temp.isNull());
    ASSERT_EQ(m->heap().blocksInUse(), blocks);
    if (vpmod::PLAYING == 0 && next(8) == 0) click(610, 10);  // play again
  }
  done = true;
  timer.join();
  for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(m->memory().read(guard + i), 0xC3) << i;
  EXPECT_GT(passes, 100);
  std::printf("soak: %ld clicks in %d s\n", passes, seconds);
  PVOICE_CLEANUP();
}

}  // namespace
