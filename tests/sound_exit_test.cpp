// The speaker synthesiser keeps working while the process ends. A sound
// card's thread may still be rendering when something calls exit() (Xlib
// does, when the X connection dies): the exit handlers must not take away
// anything the synthesiser reads. The test is a binary of its own, so that
// nothing of the synthesiser exists before the child below starts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lib/render/speaker_synth.hpp"

namespace {

malvix::render::SpeakerSynth* synth = nullptr;
std::vector<int16_t>* expected = nullptr;

// A tone of 0x0F bytes from `start`, rendered.
std::vector<int16_t> tone(malvix::render::SpeakerSynth& s, uint64_t start) {
  std::vector<int16_t> out;
  uint64_t clock = start;
  for (int i = 0; i < 200; ++i) {
    for (int bit = 7; bit >= 0; --bit, clock += 72) s.edge(clock, ((0x0F >> bit) & 1) != 0);
  }
  s.render(clock, out);
  return out;
}

// Runs after every exit handler registered later than it: a sound card's
// thread rendering at the last moment.
void renderAtExit() {
  malvix::render::SpeakerSynth late(48000, 0.5);
  if (tone(late, 0) != *expected) _exit(3);
  tone(*synth, 1'000'000);
}

TEST(SoundAtExit, TheSynthesiserStillRendersWhileTheExitHandlersRun) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::atexit(renderAtExit);
    synth =
        new malvix::render::SpeakerSynth(48000, 0.5);  // NOLINT(cppcoreguidelines-owning-memory)
    malvix::render::SpeakerSynth reference(48000, 0.5);
    expected =
        new std::vector<int16_t>(tone(reference, 0));  // NOLINT(cppcoreguidelines-owning-memory)
    std::exit(1);  // as Xlib ends a program whose display has gone
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "3: the sound differed; other: a memory error";
}

}  // namespace
