// Loading C:ZAR.VOI into the voice buffer: the sizing arithmetic, the reads
// in chunks of 32,767 bytes, and every way loading can fail.
#include <gtest/gtest.h>

#include <filesystem>

#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace malvix;
using testing_support::TempDir;

struct Loaded {
  int status = -1;
  std::vector<uint16_t> requests;  // the size of each DOS read
  std::string err;
  // The voice file after loading, before the program's exit closes it.
  bool fileOpen = false;
  int32_t filePosition = -1;
  int openFiles = -1;
};

struct LoadingFixture : ::testing::Test {
  TempDir dir;
  std::unique_ptr<pc::Machine> m;
  std::string err;

  // Boots a machine on `dir` and runs the loading sequence with `free` bytes
  // of far memory left for it (0: all there is).
  Loaded load(uint32_t free = 0, int memoryKb = 640) {
    pc::MachineConfig c;
    c.driveC = dir.str();
    c.memoryKb = memoryKb;
    c.err = [this](std::string_view t) { err.append(t); };
    m.reset();
    m = std::make_unique<pc::Machine>(c);
    Reset_Program();
    if (free != 0) {
      const uint32_t all = pc::farcoreleft();
      EXPECT_GT(all, free + 16);
      pc::farmalloc(all - free - 16);
      EXPECT_EQ(pc::farcoreleft(), free);
    }
    Loaded out;
    m->dos().setReadFault([&out](uint16_t n) -> std::optional<int> {
      out.requests.push_back(n);
      return std::nullopt;
    });
    out.status = m->run([&] {
      Load_Voice();
      out.fileOpen = m->dos().isOpen(Voice_Handle);
      out.filePosition = pc::tell(Voice_Handle);
      out.openFiles = m->dos().openFileCount();
    });
    out.err = err;
    return out;
  }

  void expectBufferHolds(const std::vector<uint8_t>& file, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_EQ(static_cast<uint8_t>(Buf[i]), file[static_cast<std::size_t>(i)]) << "byte " << i;
    }
  }
};

TEST_F(LoadingFixture, SizesTheBufferAndReadsTheFileInChunks) {
  struct Case {
    std::size_t fileBytes;
    uint32_t free;  // 0: all of a 640 KiB machine
    int32_t bufLen;
    int32_t playLen;
    std::vector<uint16_t> requests;
  };
  const Case cases[] = {
      {65536, 0, 98304, 65536, {32767, 32767, 2}},
      {2, 0, 3, 2, {2}},
      {1, 0, 1, 0, {}},  // 0.9 of a 1-byte buffer is less than a byte
      {32767, 0, 49150, 32767, {32767}},
      {32768, 0, 49152, 32768, {32767, 1}},
      {100, 32784, 17, 15, {15}},  // just above the reserve
      {600000,
       400000,
       367233,
       330509,
       {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 2839}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileBytes);
    const auto file = TempDir::pattern(c.fileBytes, 0x5A);
    dir.write("ZAR.VOI", file);
    const Loaded l = load(c.free);
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(Buf_Len, c.bufLen);
    EXPECT_EQ(Play_Len, c.playLen);
    EXPECT_EQ(l.requests, c.requests);
    EXPECT_EQ(Buf.far().off & 0xFFF0, 0);  // normalised
    expectBufferHolds(file, Play_Len);
    // The file stays open, back at its start; nothing else is.
    EXPECT_TRUE(l.fileOpen);
    EXPECT_EQ(l.filePosition, 0);
    EXPECT_EQ(l.openFiles, 1);
    EXPECT_TRUE(Temp.isNull());
  }
}

TEST_F(LoadingFixture, BytesLandAcrossTheSegmentBoundaryInFileOrder) {
  const auto file = TempDir::pattern(65536, 3);
  dir.write("zar.voi", file);
  ASSERT_EQ(load().status, 0);
  // Every byte, read back by its linear address.
  for (uint32_t i = 0; i < 65536; ++i) {
    ASSERT_EQ(m->memory().read(Buf.linear() + i), file[i]) << i;
  }
}

TEST_F(LoadingFixture, WithLittleMemoryAllButTheReserveIsTakenAndTheFileIsCut) {
  // F - 32,767 is the buffer; nine tenths of it hold the start of the file.
  const auto file = TempDir::pattern(200000);
  dir.write("ZAR.VOI", file);
  const Loaded l = load(100000);
  ASSERT_EQ(l.status, 0);
  EXPECT_EQ(Buf_Len, 100000 - 32767);
  EXPECT_EQ(Play_Len, 60509);  // 0.9 * 67,233 = 60,509.7
  expectBufferHolds(file, Play_Len);
}

// Files of any size, however far past what 32 bits hold: DOS presents at
// most 2^31 - 1 bytes, so the loading rule sees a size that is saturated,
// not wrapped, and cuts every file too large for the memory to nine tenths
// of the buffer, like the 600,000-byte file on a small machine above. The
// files are sparse.
TEST_F(LoadingFixture, AnyFileTooLargeForTheMemoryIsCutToFit) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  const uint64_t sizes[] = {1900 * kMiB, 0x7FFFFFFF,   0x80000000,     4 * kGiB - 1,
                            4 * kGiB,    4 * kGiB + 1, 4 * kGiB + 100, 5 * kGiB};
  for (const uint64_t size : sizes) {
    SCOPED_TRACE(size);
    dir.sparse("ZAR.VOI", size);
    err.clear();
    const Loaded l = load();
    EXPECT_EQ(l.status, 0) << l.err;
    if (l.status != 0) continue;
    // All the free far memory of a 640 KiB machine but the reserve.
    EXPECT_EQ(Buf_Len, 499952 - 32767);
    EXPECT_EQ(Play_Len, 420466);  // 0.9 * 467,185 = 420,466.5
    EXPECT_EQ(l.filePosition, 0);
  }
}

TEST_F(LoadingFixture, FailuresEndTheProgramWithStatusThree) {
  struct Case {
    const char* what;
    std::function<void(LoadingFixture&)> arrange;
    uint32_t free;
    int memoryKb;
  };
  const Case cases[] = {
      {"missing file", [](LoadingFixture&) {}, 0, 640},
      {"empty file", [](LoadingFixture& f) { f.dir.write("ZAR.VOI", {}); }, 0, 640},
      {"a directory named ZAR.VOI",
       [](LoadingFixture& f) { std::filesystem::create_directory(f.dir.path() / "ZAR.VOI"); }, 0,
       640},
      {"no more memory than the reserve",
       [](LoadingFixture& f) { f.dir.write("ZAR.VOI", TempDir::pattern(100)); }, 32752, 640},
      {"a machine too small for any buffer",
       [](LoadingFixture& f) { f.dir.write("ZAR.VOI", TempDir::pattern(100)); }, 0, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.path() / "ZAR.VOI");
    err.clear();
    c.arrange(*this);
    const Loaded l = load(c.free, c.memoryKb);
    EXPECT_EQ(l.status, 3);
    EXPECT_EQ(l.err, "Abnormal program termination\r\n");
  }
}

TEST_F(LoadingFixture, AShortOrFailedReadAtAnyChunkEndsTheProgram) {
  dir.write("ZAR.VOI", TempDir::pattern(70000));
  for (int failing = 1; failing <= 3; ++failing) {
    for (const int result : {100, 0, -5}) {
      SCOPED_TRACE(testing::Message() << "chunk " << failing << " result " << result);
      err.clear();
      pc::MachineConfig c;
      c.driveC = dir.str();
      c.err = [this](std::string_view t) { err.append(t); };
      m.reset();
      m = std::make_unique<pc::Machine>(c);
      Reset_Program();
      int calls = 0;
      m->dos().setReadFault([&](uint16_t) -> std::optional<int> {
        if (++calls == failing) return result;
        return std::nullopt;
      });
      EXPECT_EQ(m->run([] { Load_Voice(); }), 3);
      EXPECT_EQ(calls, failing);  // no request after the one that fell short
      EXPECT_EQ(err, "Abnormal program termination\r\n");
    }
  }
}

TEST_F(LoadingFixture, PowerReadReturnsTheCountOrErrorOfTheShortRequest) {
  dir.write("ZAR.VOI", TempDir::pattern(40000));
  pc::MachineConfig c;
  c.driveC = dir.str();
  m = std::make_unique<pc::Machine>(c);
  Reset_Program();
  Load_Voice();  // on the test's own thread; it does not fail here
  // Past the end of the file the second request falls short.
  pc::lseek(Voice_Handle, 0, SEEK_SET);
  EXPECT_EQ(Power_Read(Voice_Handle, Buf, 50000), 40000 - 32767);
  pc::lseek(Voice_Handle, 0, SEEK_SET);
  EXPECT_EQ(Power_Read(Voice_Handle, Buf, 0), 0);
  // An error code comes back like a count: invalid handle is 6.
  EXPECT_EQ(Power_Read(19, Buf, 10), 6);
  // A request that reads nothing at all is not mistaken for success.
  pc::lseek(Voice_Handle, 0, SEEK_END);
  EXPECT_EQ(Power_Read(Voice_Handle, Buf, 10), -1);
}

}  // namespace
