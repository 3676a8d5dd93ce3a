// Streams an hour of recording through rings of several sizes on the test
// clock, with a caller that tops the ring up every 50 ms as voiplay does,
// and reports how close the player came to unread bytes: the fewest bytes
// read and not yet played just before a refill. Below 1 the player would
// have played stale bytes. STREAM_SECONDS=N streams N seconds instead of
// the hour (the test script's smoke run streams a minute).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "digitize/vpmod.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/api/voice_format.hpp"
#include "platform/machine.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace malvix;

// The recording's bytes: an hour's (7,457,387), or STREAM_SECONDS' worth.
uint32_t streamedBytes() {
  static const uint32_t bytes = [] {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before any thread
    const char* asked = std::getenv("STREAM_SECONDS");
    const unsigned long long seconds = asked != nullptr ? std::strtoull(asked, nullptr, 10) : 3600;
    return static_cast<uint32_t>(std::clamp(seconds, 1ull, 3600ull) * pc::kPitInputHz /
                                 pc::kVoiceClocksPerSample / pc::kVoiceSamplesPerByte);
  }();
  return bytes;
}

// A drive C holding HOUR.VOI, written once for all the ring sizes and
// removed when the process ends.
const testing_support::TempDir& hourDrive() {
  static const testing_support::TempDir drive;
  static const bool written = [] {
    std::ofstream f(drive.path() / "HOUR.VOI", std::ios::binary);
    for (uint32_t i = 0; i < streamedBytes(); ++i) f.put(static_cast<char>(i * 31));
    return static_cast<bool>(f);
  }();
  if (!written) throw std::runtime_error("cannot write " + (drive.path() / "HOUR.VOI").string());
  return drive;
}

void StreamAnHour(benchmark::State& state) {
  const auto ringBytes = static_cast<uint32_t>(state.range(0));
  const auto& drive = hourDrive();
  int64_t fewest = std::numeric_limits<int64_t>::max();
  for (auto _ : state) {
    pc::MachineConfig c;
    c.driveC = drive.str();
    pc::Machine m(c);
    Reset_Program();
    PVOICE_INIT();
    const FarPtr ring = farmalloc(ringBytes);
    const int16_t h = _open("HOUR.VOI", O_RDONLY | O_BINARY);
    if (PVOICE_START(ring, ringBytes, 1, static_cast<uint16_t>(h), streamedBytes(), 0) != 0) {
      state.SkipWithError("the stream did not start");
      break;
    }
    while (vpmod::REFILL_PENDING != 0) {
      const int64_t unplayed = int64_t{vpmod::BYTES_READ} - int64_t{vpmod::BYTES_PLAYED};
      fewest = std::min(fewest, unplayed);
      PVOICE_CATCHUP();
      delay(50);
    }
    while (vpmod::PLAYING != 0) delay(50);
    PVOICE_CLEANUP();
  }
  state.counters["fewest_unplayed_bytes"] = static_cast<double>(fewest);
}
BENCHMARK(StreamAnHour)->Arg(8192)->Arg(16384)->Arg(32768)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
