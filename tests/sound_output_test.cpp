// The sound card as the machine's clock, and what happens when there is
// none or it stops working while a recording plays. The card is SDL's disk
// driver writing into a FIFO that the test reads: closing the FIFO's far
// end makes the card's next write fail, which SDL reports as a device that
// is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "digitize/vpmod.hpp"
#include "host/sdl/sdl_audio.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/host_port.hpp"
#include "platform/machine.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace malvix;
using namespace malvix::vpmod;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// PIT input clocks in `d` of real time.
uint64_t clocksIn(Steady::duration d) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) *
         pc::kPitInputHz / 1'000'000u;
}

// Waits up to `limit` for `done`, calling `poll` in between as a host does.
bool waitFor(
    const std::function<bool()>& done, Steady::duration limit,
    const std::function<void()>& poll = [] {}) {
  const auto until = Steady::now() + limit;
  while (!done()) {
    if (Steady::now() > until) return false;
    poll();
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

struct SoundCard : ::testing::Test {
  testing_support::TempDir dir;
  std::unique_ptr<pc::Machine> m;
  FarPtr voice;
  uint32_t voiceBytes = 0;
  FarPtr biosTimer;

  void SetUp() override {
    pc::MachineConfig c;
    c.err = [](std::string_view) {};
    m = std::make_unique<pc::Machine>(c);
    Reset_Program();
    biosTimer = m->cpu().vector(0x08);
    // Three seconds of a 2 kHz tone (four samples high, four low).
    voiceBytes = 3 * 16572 / 8;
    voice = farmalloc(voiceBytes);
    HugePtr v(voice);
    for (uint32_t i = 0; i < voiceBytes; ++i) v[static_cast<int32_t>(i)] = 0x0F;
    ASSERT_EQ(PVOICE_INIT(), 0);
  }
  void TearDown() override {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  void play() { ASSERT_EQ(PVOICE_START(voice, voiceBytes, 0, 0, voiceBytes, 0), 0); }

  // Without a card: virtual time keeps pace with the real clock, the
  // recording plays to its end, and the player takes the timer back.
  void expectTimeRunsOnAndPlaybackEnds() {
    const uint64_t before = m->clock().now();
    const auto start = Steady::now();
    std::this_thread::sleep_for(1s);
    const uint64_t passed = m->clock().now() - before;
    const uint64_t real = clocksIn(Steady::now() - start);
    EXPECT_GE(passed, real / 2) << "virtual time stood still or crawled";
    EXPECT_LE(passed, real + real / 50 + clocksIn(10ms))
        << "virtual time ran ahead of the real clock";

    EXPECT_TRUE(waitFor([] { return PLAYING == 0; }, 5s)) << "the recording never finished";
    EXPECT_EQ(PVOICE_CLEANUP(), 0);
    EXPECT_EQ(m->pit().divisor(), 65536u);
    EXPECT_EQ(m->cpu().vector(0x08), biosTimer);
  }
};

TEST_F(SoundCard, WithoutASoundCardTheMachineRunsSilentlyOnATimerThread) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  {
    pc::HostPort port(*m);
    host::SoundOutput sound(port);
    EXPECT_FALSE(sound.playing());
    play();
    expectTimeRunsOnAndPlaybackEnds();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("malvix: no sound output ("), std::string::npos) << err;
  EXPECT_NE(err.find("); playing silently\n"), std::string::npos) << err;
}

TEST_F(SoundCard, ACardThatStopsWorkingWhilePlayingHandsTheTimeToATimerThread) {
  const std::string fifo = (dir.path() / "card.raw").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);

  // The card's far end: takes a third of a second of sound, then goes away.
  constexpr std::size_t kTaken = host::SoundOutput::kRate / 3 * sizeof(int16_t);
  std::vector<int16_t> heard(kTaken / sizeof(int16_t));
  std::size_t got = 0;
  std::thread listener([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    if (fd < 0) return;
    auto* bytes = reinterpret_cast<char*>(heard.data());
    while (got < kTaken) {
      const ssize_t n = read(fd, bytes + got, kTaken - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(fd);
  });

  // Virtual time stands still until the card drives it, so playback starts
  // first: the card's first sample is already the tone's, however late
  // this thread runs again.
  play();
  testing::internal::CaptureStderr();
  {
    pc::HostPort port(*m);
    host::SoundOutput sound(port);
    const bool opened = sound.playing();
    listener.join();
    ASSERT_TRUE(opened);
    EXPECT_EQ(got, kTaken);
    int loud = 0;
    for (int16_t s : heard) loud += (s > 1000 || s < -1000) ? 1 : 0;
    EXPECT_GT(loud, static_cast<int>(heard.size() / 4)) << "the card heard no tone";

    ASSERT_TRUE(waitFor([&] { return !sound.playing(); }, 5s, [&] { sound.checkDevice(); }))
        << "the failed card was never noticed";
    EXPECT_EQ(PLAYING.load(), 1) << "the recording ended before the card failed";
    expectTimeRunsOnAndPlaybackEnds();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("malvix: the sound output stopped working; playing on silently\n"),
            std::string::npos)
      << err;
}

}  // namespace
