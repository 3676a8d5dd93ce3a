// The window's keeper of the editor's work, told the state on the program's
// thread: a recording cut to fit the memory is reported once, with the
// file's length and the length loaded; a whole one says nothing.
#include "host/sdl/work_keeper.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/headless/headless.hpp"
#include "malvix/frame/frame.hpp"
#include "testing/temp_dir.hpp"

namespace {

using testing_support::TempDir;

// Runs the program on ZAR.VOI of `bytes` bytes in `memoryKb` KiB until the
// editor waits for the mouse; returns what the keeper wrote on standard
// error.
std::string loadAndListen(uint32_t bytes, int memoryKb) {
  TempDir dir;
  dir.write("ZAR.VOI", TempDir::pattern(bytes));
  pc::MachineConfig config;
  config.driveC = dir.str();
  config.memoryKb = memoryKb;
  host::Headless pc(config);
  host::Settings settings;
  host::WorkKeeper keeper(pc.port(), settings, malvix::kClosingLastLine + 1);
  pc.port().setStateKeeper(&keeper);
  testing::internal::CaptureStderr();
  malvix::Reset_Program();
  pc.start([] { malvix::main(); });
  EXPECT_TRUE(pc.waitForKeyWait());
  pc.key(13);
  EXPECT_TRUE(pc.machine().input().waitForPointerWait(std::chrono::seconds(10)));
  pc.port().setStateKeeper(nullptr);
  return testing::internal::GetCapturedStderr();
}

TEST(WorkKeeper, ARecordingCutToFitTheMemoryIsReportedOnceWithBothLengths) {
  // 200 KiB: some 16,600 bytes free beyond the editor's reserve, nine
  // tenths of which hold the recording.
  const std::string cut = loadAndListen(100000, 200);
  EXPECT_EQ(cut,
            "malvix: ZAR.VOI is 100000 bytes (0:48.274); the memory holds only its first "
            "14890 bytes (0:07.188), which are what is edited and saved\n");
  EXPECT_EQ(loadAndListen(5000, 640), "");
}

}  // namespace
