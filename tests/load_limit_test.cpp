// How much of a recording the editor needs: any file longer than
// kMostLoaded loads exactly as its first kMostLoaded bytes alone do, on
// every machine (the whole program run to its editor on each, the same
// buffer, the same bytes loaded, the same screen), so a stream or an
// audio file need be kept or converted no further. And what is kept of a
// stream, by what it is.
#include "host/app/load_limit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/headless/headless.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "testing/temp_dir.hpp"

namespace {

using testing_support::TempDir;

// What the editor holds once it has started on a file.
struct Loaded {
  int32_t bufLen = 0;
  int32_t playLen = 0;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> screen;
};

// Runs the program on `path`, presented as ZAR.VOI, in `memoryKb` KiB until
// the editor waits for the mouse.
Loaded loadedFrom(const std::string& path, int memoryKb) {
  TempDir empty;
  pc::MachineConfig config;
  config.driveC = empty.str();
  config.memoryKb = memoryKb;
  config.presentedFiles.push_back({"ZAR.VOI", path});
  host::Headless pc(config);
  malvix::Reset_Program();
  pc.start([] { malvix::main(); });
  EXPECT_TRUE(pc.waitForKeyWait());
  pc.key(13);
  EXPECT_TRUE(pc.machine().input().waitForPointerWait(std::chrono::seconds(10)));
  Loaded l{malvix::Buf_Len, malvix::Play_Len, {}, pc.frame()};
  for (int32_t i = 0; i < l.playLen; ++i) l.bytes.push_back(static_cast<uint8_t>(malvix::Buf[i]));
  pc.terminate();
  return l;
}

TEST(LoadLimit, AFileLongerLoadsAsItsFirstMostLoadedBytesDo) {
  TempDir dir;
  const std::vector<uint8_t> head = TempDir::pattern(host::kMostLoaded + 100, 0x21);
  dir.write("cut.voi", std::vector<uint8_t>(head.begin(), head.begin() + host::kMostLoaded));
  const uint64_t lengths[] = {host::kMostLoaded + 1, host::kMostLoaded + 100,
                              uint64_t{3} << 30};  // past what DOS presents, too
  for (const int memoryKb : {640, 400, 200}) {
    const Loaded cut = loadedFrom((dir.path() / "cut.voi").string(), memoryKb);
    // On the largest machine, the most the program ever loads.
    if (memoryKb == 640) {
      EXPECT_EQ(cut.playLen, 420394);
    }
    EXPECT_LE(static_cast<uint64_t>(cut.playLen), host::kMostLoaded);
    for (const uint64_t length : lengths) {
      SCOPED_TRACE(testing::Message() << memoryKb << " KiB, " << length << " bytes");
      dir.sparse("long.voi", length, 0, head);
      const Loaded whole = loadedFrom((dir.path() / "long.voi").string(), memoryKb);
      EXPECT_EQ(whole.bufLen, cut.bufLen);
      EXPECT_EQ(whole.playLen, cut.playLen);
      EXPECT_TRUE(whole.bytes == cut.bytes);
      EXPECT_TRUE(whole.screen == cut.screen);
      std::filesystem::remove(dir.path() / "long.voi");
    }
  }
}

// The buffer's bounds the journal's check reckons from the machine as
// built are the program's own Buf_Len, on small and large machines, for
// files that fill the memory and files that do not.
TEST(LoadLimit, BufferBoundsAreTheProgramsBuffer) {
  TempDir dir;
  struct Case {
    int memoryKb;
    uint32_t fileBytes;
  };
  const Case cases[] = {{640, 5000}, {640, 400000}, {500, 420394}, {200, 100000}, {250, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.memoryKb << " KiB, " << c.fileBytes << " bytes");
    dir.write("in.voi", TempDir::pattern(c.fileBytes));
    pc::MachineConfig config;
    config.memoryKb = c.memoryKb;
    const uint64_t freeAtStart = pc::Machine(config).heap().largestFree();
    const host::BufferBounds bounds = host::bufferBounds(freeAtStart, c.fileBytes);
    const Loaded loaded = loadedFrom((dir.path() / "in.voi").string(), c.memoryKb);
    EXPECT_EQ(std::min(bounds.memory, bounds.file), static_cast<uint64_t>(loaded.bufLen));
  }
}

TEST(LoadLimit, WhatIsKeptOfAStream) {
  struct Case {
    bool audio;
    uint64_t mostLoaded;
    host::StreamKeeping keeping;
  };
  const Case cases[] = {
      {false, host::kMostLoaded, {true, host::kMostLoaded}},
      {false, 100, {true, 100}},
      {true, host::kMostLoaded, {false, UINT64_MAX}},
  };
  for (const Case& c : cases) {
    const host::StreamKeeping k = host::streamKeeping(c.audio, c.mostLoaded);
    EXPECT_EQ(k.inMemory, c.keeping.inMemory);
    EXPECT_EQ(k.bytes, c.keeping.bytes);
  }
}

}  // namespace
