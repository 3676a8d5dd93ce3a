// The work a sound card's callback does while the editor plays a recording,
// as a share of a core: the player's ticks (the program's timer handler,
// 16,572 a second), the speaker's edges drawn into the synthesiser, and the
// samples rendered, a buffer of the sound output's size at its rate at a
// time, as the card asks for them. The demo recording is played from memory
// whole.
//
// Arg 0: the ticks alone (no synthesiser listens); arg 1: the ticks and the
// sound; arg 2: the ticks and the sound with the caches emptied before each
// buffer (out of the time measured), as a card's thread finds them after
// sleeping between buffers while other programs ran. The counter
// core_percent is the CPU time over the sound's length.
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "digitize/vpmod.hpp"
#include "host/sound/sound_output.hpp"
#include "lib/render/speaker_synth.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/api/voice_format.hpp"
#include "platform/machine.hpp"

namespace {

using namespace malvix;

constexpr int kRate = host::SoundOutput::kRate;
constexpr int kBufferSamples = host::SoundOutput::kBufferSamples;

std::vector<uint8_t> demoRecording() {
  std::ifstream f(MALVIX_DEMO_VOI, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
  if (bytes.empty()) throw std::runtime_error("cannot read " MALVIX_DEMO_VOI);
  return bytes;
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void PlayTheDemo(benchmark::State& state) {
  const bool withSound = state.range(0) != 0;
  const bool cold = state.range(0) == 2;
  std::vector<uint8_t> scratch(cold ? std::size_t{16} << 20 : 0);
  static const std::vector<uint8_t> bytes = demoRecording();
  const auto count = static_cast<uint32_t>(bytes.size());
  double cpu = 0.0;
  double sound = 0.0;
  for (auto _ : state) {
    pc::Machine m;
    Reset_Program();
    PVOICE_INIT();
    const FarPtr ring = farmalloc(count);
    m.memory().store(pc::linearAddress(ring), count, bytes.data());
    malvix::render::SpeakerSynth synth(kRate);
    std::vector<int16_t> pcm;
    pcm.reserve(kBufferSamples * 2);
    if (withSound) m.speaker().setSink([&](uint64_t clock, bool high) { synth.edge(clock, high); });
    const uint64_t base = m.clock().now();
    if (PVOICE_START(ring, count, 0, 0, count, 0) != 0) {
      state.SkipWithError("the recording did not start");
      break;
    }
    uint64_t samples = 0;
    while (vpmod::PLAYING != 0) {
      if (cold) {
        for (std::size_t i = 0; i < scratch.size(); i += 64) ++scratch[i];
        benchmark::ClobberMemory();
      }
      const double start = threadSeconds();
      samples += kBufferSamples;
      const uint64_t clock = samples * pc::kPitInputHz / kRate;
      m.clock().advanceTo(base + clock);
      if (withSound) {
        pcm.clear();
        synth.render(clock, pcm);
        benchmark::DoNotOptimize(pcm.data());
      }
      cpu += threadSeconds() - start;
    }
    sound += static_cast<double>(samples) / kRate;
    m.speaker().setSink(nullptr);
    PVOICE_CLEANUP();
  }
  state.counters["core_percent"] = sound > 0 ? cpu / sound * 100.0 : 0.0;
}
BENCHMARK(PlayTheDemo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
