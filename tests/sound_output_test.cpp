// The sound card as the machine's clock, and what happens when there is
// none, or it stops working or stalls while a recording plays. The card is
// SDL's disk driver writing into a FIFO that the test reads: closing the
// FIFO's far end makes the card's next write fail, which SDL reports as a
// device that is gone; no longer reading it, once the FIFO is full, holds
// the card's thread in its write, a card that stalls.
#include "host/sound/sound_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <thread>

#include "digitize/vpmod.hpp"
#include "lib/render/speaker_synth.hpp"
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

  // Cards of the process left open before the test, and those the test
  // leaves open for good (stalled ones, which are never closed).
  int leftOpenBefore = 0;
  int leftStalled = 0;

  void SetUp() override {
    leftOpenBefore = host::SoundOutput::cardsLeftOpen();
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
    // Ending SDL's audio closes every card it still has, and must not do so
    // while a card closes on a thread of its own.
    const int expected = leftOpenBefore + leftStalled;
    if (waitFor([&] { return host::SoundOutput::cardsLeftOpen() == expected; }, 10s)) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
      ADD_FAILURE() << "a card was still closing";
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  void play() { ASSERT_EQ(PVOICE_START(voice, voiceBytes, 0, 0, voiceBytes, 0), 0); }

  // Without a card: virtual time keeps pace with the real clock, the
  // recording plays to its end, and the player takes the timer back.
  void expectTimeRunsOnAndPlaybackEnds() {
    // Counted from a step of the time taken after the real clock's start:
    // the time read at any moment may be a step behind (more, when the
    // timer thread runs late under load), and catching up is no running
    // ahead.
    const auto start = Steady::now();
    const uint64_t seen = m->clock().now();
    ASSERT_TRUE(waitFor([&] { return m->clock().now() != seen; }, 1s))
        << "virtual time stood still";
    const uint64_t before = m->clock().now();
    std::this_thread::sleep_for(1s);
    const uint64_t passed = m->clock().now() - before;
    const uint64_t real = clocksIn(Steady::now() - start);
    EXPECT_GE(passed, real / 2) << "virtual time stood still or crawled";
    EXPECT_LE(passed, real + real / 50) << "virtual time ran ahead of the real clock";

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

// A card that stalls: SDL's thread waits in a write that does not return.
// Either the host notices (checkDevice: no call for samples for a while)
// and says so, or the host hands the time over itself (the program is to
// end); either way time runs on without the card, and the end leaves the
// stalled card open instead of waiting for its thread.
void stallTheCard(SoundCard& t, bool noticed) {
  const std::string fifo = (t.dir.path() / "card.raw").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);

  // The card's far end: takes a third of a second of sound, then reads no
  // more until the end of the test, so that the FIFO fills up. A FIFO on
  // Linux holds 16 pages; one of them may be partly read.
  constexpr std::size_t kNearlyFull = 15 * 4096;
  std::atomic<int> reader{-1};
  std::atomic<bool> readAll{false};
  std::atomic<bool> letGo{false};
  std::thread listener([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    if (fd < 0) return;
    std::vector<char> buffer(host::SoundOutput::kRate / 3 * sizeof(int16_t));
    std::size_t got = 0;
    while (got < buffer.size()) {
      const ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    reader = fd;
    readAll = got == buffer.size();
    while (!letGo) std::this_thread::sleep_for(10ms);
    close(fd);
  });
  auto full = [&] {
    int queued = 0;
    return reader >= 0 && ioctl(reader, FIONREAD, &queued) == 0 &&
           static_cast<std::size_t>(queued) >= kNearlyFull;
  };

  t.play();
  testing::internal::CaptureStderr();
  {
    pc::HostPort port(*t.m);
    auto sound = std::make_unique<host::SoundOutput>(port);
    EXPECT_TRUE(sound->playing());
    // Once the FIFO is full the card's writes wait.
    EXPECT_TRUE(waitFor(full, 10s)) << "the card never filled the FIFO";
    EXPECT_TRUE(readAll);
    if (noticed) {
      EXPECT_TRUE(waitFor([&] { return !sound->playing(); }, 5s, [&] { sound->checkDevice(); }))
          << "the stalled card was never noticed";
    } else {
      sound->handTimeToClock();
      EXPECT_FALSE(sound->playing());
    }
    EXPECT_EQ(PLAYING.load(), 1) << "the recording ended before the card stalled";
    t.expectTimeRunsOnAndPlaybackEnds();

    // The end does not wait for the card's thread, which is held in its
    // write by now (the FIFO has been full for seconds): it leaves the card
    // open.
    auto ended = std::async(std::launch::async, [&] { sound.reset(); });
    if (ended.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the end waited for the stalled card";
      letGo = true;
    }
    ended.wait();
  }
  EXPECT_EQ(host::SoundOutput::cardsLeftOpen(), t.leftOpenBefore + 1);
  // Now the card's write fails and its thread goes on. A card the host cut
  // off was being closed all along, and that close ends now; a card noticed
  // to stall is never closed, and TearDown's end of SDL's audio closes it.
  letGo = true;
  listener.join();
  t.leftStalled = noticed ? 1 : 0;
  const int leftOpen = t.leftOpenBefore + t.leftStalled;
  EXPECT_TRUE(waitFor([&] { return host::SoundOutput::cardsLeftOpen() == leftOpen; }, 10s))
      << host::SoundOutput::cardsLeftOpen() << " cards left open, expected " << leftOpen;
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "malvix: the sound output stopped working; playing on silently\n";
  EXPECT_EQ(err.find(line) != std::string::npos, noticed) << err;
}

TEST_F(SoundCard, ACardThatStallsIsNoticedLeftOpenAndItsTimeHandedToATimerThread) {
  stallTheCard(*this, true);
}

TEST_F(SoundCard, TheHostHandsTheTimeOfAStalledCardToATimerThreadWithoutAWord) {
  stallTheCard(*this, false);
}

// The samples the disk driver has written to `path` so far.
std::vector<int16_t> samplesIn(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
  return samples;
}

// The first and last loud sample the disk driver wrote to `path`, once the
// recording has ended: how long the card played its tone.
std::ptrdiff_t toneSpan(const std::filesystem::path& path) {
  const std::vector<int16_t> heard = samplesIn(path);
  const auto loud = [](int16_t s) { return s > 1000 || s < -1000; };
  const auto first = std::find_if(heard.begin(), heard.end(), loud);
  const auto last = std::find_if(heard.rbegin(), heard.rend(), loud);
  return first == heard.end() ? 0 : last.base() - first;
}

// A card let rest closes once the speaker has been quiet with the timer
// slow, the time running on; the speaker's first edge asks for it, and the
// card opened again plays the sound from that edge on: the tone as long as
// from a card open all along. Once the recording has ended it rests again.
TEST_F(SoundCard, ACardAtRestIsOpenedAgainByTheFirstEdgeAndPlaysFromIt) {
  // One second of the tone, beginning high and ending low: both playings
  // start from the line at rest low, so they make the same edges.
  voiceBytes = 16572 / 8;
  HugePtr v(voice);
  for (uint32_t i = 0; i < voiceBytes; ++i) v[static_cast<int32_t>(i)] = 0xF0;
  const auto untilPlayed = [&](host::SoundOutput& sound) {
    ASSERT_TRUE(waitFor([] { return PLAYING == 0; }, 10s, [&] { sound.checkDevice(); }));
    // The step's tail and a buffer or two more reach the file.
    std::this_thread::sleep_for(200ms);
  };
  setenv("SDL_AUDIODRIVER", "disk", 1);
  const auto reference = dir.path() / "reference.raw";
  setenv("SDL_DISKAUDIOFILE", reference.c_str(), 1);
  std::atomic<int> wanted{0};
  pc::HostPort port(*m);
  host::SoundOutput sound(port);
  ASSERT_TRUE(sound.playing());
  play();
  untilPlayed(sound);
  const std::ptrdiff_t toneAllAlong = toneSpan(reference);
  ASSERT_GT(toneAllAlong, host::SoundOutput::kRate / 2) << "the card open all along heard no tone";

  sound.restWhenQuiet(300ms, [&] { ++wanted; });
  ASSERT_TRUE(waitFor([&] { return sound.resting(); }, 5s, [&] { sound.checkDevice(); }))
      << "the quiet card never rested";
  EXPECT_FALSE(sound.playing());
  // The BIOS's slow timer runs in batches a tenth of a second apart.
  const uint64_t restedAt = m->clock().now();
  EXPECT_TRUE(waitFor([&] { return m->clock().now() > restedAt; }, 1s))
      << "the time stood still while the card rested";
  EXPECT_EQ(wanted.load(), 0);

  // The card opened again writes a file of its own.
  const auto after = dir.path() / "after.raw";
  setenv("SDL_DISKAUDIOFILE", after.c_str(), 1);
  play();
  ASSERT_TRUE(waitFor([&] { return wanted.load() > 0; }, 5s)) << "the first edge asked for nothing";
  EXPECT_TRUE(sound.resting()) << "the card opened before the host looked";
  // The card opens on a thread of its own, which asks again once it is open.
  sound.checkDevice();
  ASSERT_TRUE(waitFor([&] { return wanted.load() == 2; }, 5s)) << "the opened card was not told";
  sound.checkDevice();
  ASSERT_TRUE(sound.playing()) << "the card did not open again";
  untilPlayed(sound);
  EXPECT_TRUE(sound.playing()) << "the card rested while the recording played";
  EXPECT_EQ(wanted.load(), 2) << "asked for more than once";
  EXPECT_EQ(toneSpan(after), toneAllAlong) << "the tone from the card opened again";

  EXPECT_EQ(PVOICE_CLEANUP(), 0);
  EXPECT_TRUE(waitFor([&] { return sound.resting(); }, 5s, [&] { sound.checkDevice(); }))
      << "the card did not rest again after the recording";
}

// A sound server that does not answer when the first card opens (the disk
// driver opening a FIFO nobody reads yet, which waits for a reader) holds
// up nothing: the machine starts without it once kOpenLimit has passed,
// one line says so, and its time runs on silently. Once the FIFO has a
// reader the card opens, the host's next look starts it, and it plays what
// the program plays from then on.
TEST_F(SoundCard, AFirstCardSlowToOpenHoldsUpNothingAndPlaysOnceOpen) {
  const std::string fifo = (dir.path() / "card.raw").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
  std::vector<int16_t> heard;
  testing::internal::CaptureStderr();
  {
    pc::HostPort port(*m);
    const auto asked = Steady::now();
    std::optional<host::SoundOutput> sound(std::in_place, port);
    const auto waited = Steady::now() - asked;
    EXPECT_GE(waited, host::SoundOutput::kOpenLimit);
    EXPECT_LT(waited, host::SoundOutput::kOpenLimit + 1s) << "the card's opening was waited for";
    EXPECT_FALSE(sound->playing());
    // The BIOS's slow timer runs in batches a tenth of a second apart.
    const uint64_t started = m->clock().now();
    EXPECT_TRUE(waitFor([&] { return m->clock().now() > started; }, 1s))
        << "the time stood still while the card was opening";
    sound->checkDevice();
    EXPECT_FALSE(sound->playing()) << "a card that cannot have opened was started";

    // The card's far end, read to its end: the card opens.
    std::thread listener([&] {
      const int fd = open(fifo.c_str(), O_RDONLY);
      if (fd < 0) return;
      int16_t buffer[4096];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        heard.insert(heard.end(), buffer, buffer + n / static_cast<ssize_t>(sizeof(int16_t)));
      }
      close(fd);
    });
    const bool startedCard =
        waitFor([&] { return sound->playing(); }, 5s, [&] { sound->checkDevice(); });
    if (startedCard) {
      play();
      std::this_thread::sleep_for(600ms);
    }
    sound.reset();  // closes the card: the far end reads to its end
    listener.join();
    ASSERT_TRUE(startedCard) << "the card was not started once open";
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // One line of ours (SDL's disk driver writes lines of its own).
  const std::string line =
      "malvix: the sound output is slow to open; playing silently until it does\n";
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find("malvix:"), err.rfind("malvix:")) << err;
  int loud = 0;
  for (int16_t s : heard) loud += (s > 1000 || s < -1000) ? 1 : 0;
  EXPECT_GT(loud, host::SoundOutput::kRate / 4) << "the card heard no tone";
  EXPECT_EQ(PVOICE_CLEANUP(), 0);
}

// A window leaves the first card's opening to its checks, to show its first
// picture meanwhile: the constructor returns at once, the machine's time
// stands still while the card opens, and the checks start the card once it
// is open; or, past kOpenLimit, say it is slow once and let the time run on
// a timer thread until it opens.
TEST_F(SoundCard, AFirstCardLeftToTheChecksIsStartedOrWaitedForThere) {
  const std::string fifo = (dir.path() / "card.raw").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
  const std::string slow =
      "malvix: the sound output is slow to open; playing silently until it does\n";
  testing::internal::CaptureStderr();
  {
    pc::HostPort port(*m);
    const auto asked = Steady::now();
    std::optional<host::SoundOutput> sound(std::in_place, port, "malvix", 0,
                                           host::SoundOutput::OpenWait::kInChecks);
    EXPECT_LT(Steady::now() - asked, host::SoundOutput::kOpenLimit / 2)
        << "the constructor waited for the card";
    EXPECT_TRUE(sound->firstOpening());
    const uint64_t still = m->clock().now();
    sound->checkDevice();
    std::this_thread::sleep_for(300ms);
    sound->checkDevice();
    EXPECT_TRUE(sound->firstOpening()) << "the wait for the card ended before its limit";
    EXPECT_EQ(m->clock().now(), still) << "the time ran while the first card was opening";

    // Past the limit (counted from a little after `asked`): said once, the
    // time on a timer thread.
    std::this_thread::sleep_until(Steady::now() + host::SoundOutput::kOpenLimit);
    sound->checkDevice();
    sound->checkDevice();
    EXPECT_FALSE(sound->firstOpening());
    EXPECT_FALSE(sound->playing());
    const uint64_t late = m->clock().now();
    EXPECT_TRUE(waitFor([&] { return m->clock().now() > late; }, 1s))
        << "the time stood still once the wait for the card was over";

    // The far end read: the card opens and the checks start it.
    std::thread listener([&] {
      const int fd = open(fifo.c_str(), O_RDONLY);
      if (fd < 0) return;
      char buffer[4096];
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
      close(fd);
    });
    EXPECT_TRUE(waitFor([&] { return sound->playing(); }, 5s, [&] { sound->checkDevice(); }))
        << "the card was not started once open";
    sound.reset();
    listener.join();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(slow), std::string::npos) << err;
  EXPECT_EQ(err.find("malvix:"), err.rfind("malvix:")) << err;
}

// A sound output that ends while its first card is still opening leaves
// the card to its opening thread, which closes it once open; nothing is
// said, and no card is left open.
TEST_F(SoundCard, AnEndWhileTheFirstCardOpensLeavesItToItsThread) {
  const std::string fifo = (dir.path() / "card.raw").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
  testing::internal::CaptureStderr();
  {
    pc::HostPort port(*m);
    std::optional<host::SoundOutput> sound(std::in_place, port, "malvix", 0,
                                           host::SoundOutput::OpenWait::kInChecks);
    sound->checkDevice();
    ASSERT_TRUE(sound->firstOpening());
    sound.reset();
    // The far end read: the abandoned card opens, and its thread closes it.
    bool closed = false;
    std::thread listener([&] {
      const int fd = open(fifo.c_str(), O_RDONLY);
      if (fd < 0) return;
      const auto until = Steady::now() + 5s;
      char buffer[4096];
      pollfd readable{fd, POLLIN, 0};
      while (!closed && Steady::now() < until) {
        if (poll(&readable, 1, 100) > 0) closed = read(fd, buffer, sizeof buffer) <= 0;
      }
      close(fd);
    });
    listener.join();
    EXPECT_TRUE(closed) << "the card opened after the end was not closed";
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("malvix:"), std::string::npos) << err;
}

// The card asks for buffers of the size the host chose: the sound handed to
// it and not yet heard reaches two of those buffers (and the synthesiser's
// lag), and never more; with the default size it would be more than the
// small one allows and less than the large one reaches.
TEST_F(SoundCard, ACardAsksForBuffersOfTheSizeChosen) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto twoBuffers = [](int samples) {
    return (2 * uint64_t(samples) + malvix::render::SpeakerSynth::kKernelHalfWidth) *
           pc::kPitInputHz / host::SoundOutput::kRate;
  };
  for (const int samples : {256, 2048}) {
    SCOPED_TRACE(samples);
    pc::HostPort port(*m);
    host::SoundOutput sound(port, "malvix", samples);
    ASSERT_TRUE(sound.playing());
    uint64_t most = 0;
    for (const auto until = Steady::now() + 1s; Steady::now() < until;) {
      most = std::max(most, sound.heardBehind());
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_LE(most, twoBuffers(samples));
    EXPECT_GT(most, twoBuffers(samples / 2));
  }
}

// The timer running fast is a recording playing, however silent: the card
// does not rest in the middle of it, where opening it again would hold up
// the sound after the silence.
TEST_F(SoundCard, ACardDoesNotRestWhileASilentRecordingPlays) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  HugePtr v(voice);
  for (uint32_t i = 0; i < voiceBytes; ++i) v[static_cast<int32_t>(i)] = 0x00;
  pc::HostPort port(*m);
  host::SoundOutput sound(port);
  ASSERT_TRUE(sound.playing());
  sound.restWhenQuiet(100ms, [] {});
  play();
  const auto until = Steady::now() + 1s;
  while (Steady::now() < until && PLAYING == 1) {
    sound.checkDevice();
    ASSERT_TRUE(sound.playing()) << "the card rested while the silent recording played";
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(PLAYING.load(), 1) << "the recording ended too soon to tell";
}

// A sound server that does not answer while a card at rest opens again
// (here the disk driver opening a FIFO nobody reads, which waits for a
// reader) holds up nothing: the time runs on and the recording plays to
// its end silently, and the end does not wait for the opening. Once the
// card does open, it is closed again and nothing is left open.
TEST_F(SoundCard, ACardThatDoesNotOpenAgainHoldsUpNothing) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (dir.path() / "before.raw").c_str(), 1);
  voiceBytes = 16572 / 8 / 2;  // half a second
  const std::string fifo = (dir.path() / "unread").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<int> wanted{0};
  {
    pc::HostPort port(*m);
    auto sound = std::make_unique<host::SoundOutput>(port);
    ASSERT_TRUE(sound->playing());
    sound->restWhenQuiet(200ms, [&] { ++wanted; });
    ASSERT_TRUE(waitFor([&] { return sound->resting(); }, 5s, [&] { sound->checkDevice(); }));
    setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
    play();
    ASSERT_TRUE(waitFor([&] { return wanted.load() > 0; }, 5s));
    const auto asked = Steady::now();
    sound->checkDevice();
    EXPECT_LT(Steady::now() - asked, 1s) << "the host waited for the card to open";
    EXPECT_TRUE(waitFor([] { return PLAYING == 0; }, 10s, [&] { sound->checkDevice(); }))
        << "the recording stood still while the card would not open";
    EXPECT_TRUE(sound->resting());
    EXPECT_EQ(host::SoundOutput::cardsLeftOpen(), leftOpenBefore + 1) << "the opening under way";
    auto ended = std::async(std::launch::async, [&] { sound.reset(); });
    EXPECT_EQ(ended.wait_for(5s), std::future_status::ready) << "the end waited for the opening";
    ended.wait();
  }
  EXPECT_EQ(PVOICE_CLEANUP(), 0);
  // A reader at last: the card opens, and the thread that opened it closes
  // it again.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(waitFor([&] { return host::SoundOutput::cardsLeftOpen() == leftOpenBefore; }, 10s))
      << "the card opened after its end was left open";
  close(reader);
}

}  // namespace
