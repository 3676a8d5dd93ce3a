// Streams an hour of recording through rings of several sizes on the test
// clock, with a caller that tops the ring up every 50 ms as voiplay does,
// and reports how close the player came to unread bytes: the fewest bytes
// read and not yet played just before a refill. Below 1 the player would
// have played stale bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "digitize/vpmod.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "platform/voice_format.hpp"

namespace {

using namespace malvix;

constexpr auto kHourBytes = static_cast<uint32_t>(
    3600ull * pc::kPitInputHz / pc::kVoiceClocksPerSample / pc::kVoiceSamplesPerByte);  // 7,457,387

std::filesystem::path hourFile() {
  const auto dir = std::filesystem::temp_directory_path() / "malvix-stream-bench";
  std::filesystem::create_directories(dir);
  const auto path = dir / "HOUR.VOI";
  if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != kHourBytes) {
    std::ofstream f(path, std::ios::binary);
    for (uint32_t i = 0; i < kHourBytes; ++i) f.put(static_cast<char>(i * 31));
  }
  return dir;
}

void StreamAnHour(benchmark::State& state) {
  const auto ringBytes = static_cast<uint32_t>(state.range(0));
  const auto dir = hourFile();
  int64_t fewest = std::numeric_limits<int64_t>::max();
  for (auto _ : state) {
    pc::MachineConfig c;
    c.driveC = dir.string();
    pc::Machine m(c);
    Reset_Program();
    PVOICE_INIT();
    const FarPtr ring = farmalloc(ringBytes);
    const int16_t h = _open("HOUR.VOI", O_RDONLY | O_BINARY);
    if (PVOICE_START(ring, ringBytes, 1, static_cast<uint16_t>(h), kHourBytes, 0) != 0) {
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
