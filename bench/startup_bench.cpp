// How long the program takes to show its title screen, and from the key at
// the title to the editor on the graphics screen with the recording loaded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/headless/headless.hpp"
#include "malvix/frame/frame.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A drive C with a recording of `bytes` bytes.
std::filesystem::path driveWith(std::size_t bytes) {
  const auto dir = std::filesystem::temp_directory_path() / "malvix-bench";
  std::filesystem::create_directories(dir);
  std::ofstream f(dir / "ZAR.VOI", std::ios::binary);
  for (std::size_t i = 0; i < bytes; ++i) f.put(static_cast<char>(i * 37));
  return dir;
}

pc::MachineConfig config(const std::filesystem::path& drive) {
  pc::MachineConfig c;
  c.driveC = drive.string();
  return c;
}

void BootToTitle(benchmark::State& state) {
  const auto drive = driveWith(64 * 1024);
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
  const auto drive = driveWith(static_cast<std::size_t>(state.range(0)));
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
