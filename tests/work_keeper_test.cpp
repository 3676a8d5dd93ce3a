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

// Runs the program on ZAR.VOI of `bytes` bytes in `memoryKb` KiB, the whole
// file as `whole` says, until the editor waits for the mouse; returns what
// the keeper wrote on standard error.
std::string loadAndListen(uint32_t bytes, int memoryKb, const host::WholeFile& whole = {}) {
  TempDir dir;
  dir.write("ZAR.VOI", TempDir::pattern(bytes));
  pc::MachineConfig config;
  config.driveC = dir.str();
  config.memoryKb = memoryKb;
  host::Headless pc(config);
  host::Settings settings;
  settings.whole = whole;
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

// A stream or an audio file is presented as only the part the memory can
// hold: the line gives the whole file's length as the start told it, not
// the length presented.
TEST(WorkKeeper, TheCutLineGivesTheWholeFilesLengthNotThePresentedOnes) {
  struct Case {
    uint32_t presented;
    int memoryKb;
    host::WholeFile whole;
    std::string line;
  };
  const Case cases[] = {
      {100000,
       200,
       {"standard input", 3000000, "", 0},
       "malvix: standard input is 3000000 bytes (24:08.228); the memory holds only its first "
       "14890 bytes (0:07.188), which are what is edited and saved\n"},
      // All that was presented is loaded, and yet it is a part.
      {5000,
       640,
       {"talk.wav", 800000, "WAV audio", 386200},
       "malvix: talk.wav is WAV audio of 6:26.200, 800000 bytes of voice; the memory holds only "
       "its first 5000 bytes (0:02.414), which are what is edited and saved\n"},
      {5000, 640, {"take.voi", 5000, "", 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.whole.name);
    EXPECT_EQ(loadAndListen(c.presented, c.memoryKb, c.whole), c.line);
  }
}

}  // namespace
