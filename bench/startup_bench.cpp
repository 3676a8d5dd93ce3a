// How long the program takes to show its title screen, and from the key at
// the title to the editor on the graphics screen with the recording loaded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/headless/headless.hpp"
#include "malvix/frame/frame.hpp"
#include "testing/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

using testing_support::TempDir;

// A drive C of its own with a recording of `bytes` bytes.
void fillDrive(const TempDir& drive, std::size_t bytes) {
  std::vector<uint8_t> recording(bytes);
  for (std::size_t i = 0; i < bytes; ++i) recording[i] = static_cast<uint8_t>(i * 37);
  drive.write("ZAR.VOI", recording);
}

pc::MachineConfig config(const TempDir& drive) {
  pc::MachineConfig c;
  c.driveC = drive.str();
  return c;
}

void BootToTitle(benchmark::State& state) {
  const TempDir drive;
  fillDrive(drive, 64 * 1024);
  for (auto _ : state) {
    const auto start = Clock::now();
    host::Headless pc(config(drive));
    malvix::Reset_Program();
    pc.start([] { malvix::main(); });
    pc.waitForKeyWait();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    pc.key(27);
    pc.waitExit();
  }
}
BENCHMARK(BootToTitle)->UseManualTime()->Unit(benchmark::kMillisecond);

void KeyToEditor(benchmark::State& state) {
  const TempDir drive;
  fillDrive(drive, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    host::Headless pc(config(drive));
    malvix::Reset_Program();
    pc.start([] { malvix::main(); });
    pc.waitForKeyWait();
    const auto start = Clock::now();
    pc.key(13);
    // The editor shows the pointer once the screen is up.
    while (!pc.machine().mouse().pointer().visible) std::this_thread::yield();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    pc.click(1, 1);
    pc.waitForKeyWait();
    pc.key(13);
    pc.waitExit();
  }
}
BENCHMARK(KeyToEditor)
    ->Arg(64 * 1024)
    ->Arg(330 * 1024)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
