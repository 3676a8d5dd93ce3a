// DOS on the virtual PC: the handle table, names on drive C, reads into
// memory, seeks, and that nothing can be written or reached outside drive C.
#include "platform/api/dos.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/api/io.hpp"
#include "platform/machine.hpp"
#include "testing/temp_dir.hpp"

namespace {

using testing_support::TempDir;

// A result made from an error code is a failure even where the value is a
// number of the same width, and one made from a number is that number.
TEST(DosResult, TellsAnErrorFromAValueOfTheSameWidth) {
  const pc::DosResult<uint16_t> failed = pc::kErrInvalidHandle;
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), pc::kErrInvalidHandle);
  const pc::DosResult<uint16_t> count = uint16_t{6};
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(count.value(), 6);
  const pc::DosResult<void> done;
  EXPECT_TRUE(done.ok());
  const pc::DosResult<void> refused = pc::kErrAccessDenied;
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), pc::kErrAccessDenied);
}

struct DosFixture : ::testing::Test {
  TempDir dir;
  std::unique_ptr<pc::Machine> m;
  void boot() {
    pc::MachineConfig c;
    c.driveC = dir.str();
    c.err = [](std::string_view) {};
    m.reset();
    m = std::make_unique<pc::Machine>(c);
  }
  // INT 21h with `r`, the text `name` (and its terminating zero) placed at
  // DS:DX = 3000h:0000h first.
  pc::REGPACK callWithName(pc::REGPACK r, std::string_view name) {
    for (uint32_t i = 0; i < name.size(); ++i) {
      m->memory().write(0x30000 + i, static_cast<uint8_t>(name[i]));
    }
    m->memory().write(0x30000 + static_cast<uint32_t>(name.size()), 0);
    r.r_ds = 0x3000;
    r.r_dx = 0;
    pc::intr(0x21, &r);
    return r;
  }
};

TEST_F(DosFixture, NamesOnDriveC) {
  dir.write("zar.voi", {1, 2, 3});
  dir.write("Sub/Take1.Voi", {4});
  dir.write("longfilename.voice", {5});
  std::filesystem::create_directory(dir.path() / "ADIR.VOI");
  // A link that stays on drive C is followed; one that leads out is not.
  std::filesystem::create_symlink(dir.path() / "zar.voi", dir.path() / "inside.voi");
  std::filesystem::create_symlink("/etc/hostname", dir.path() / "outside.voi");
  boot();
  struct Case {
    const char* name;
    bool opens;
  };
  const Case cases[] = {
      {"C:ZAR.VOI", true},
      {"zar.voi", true},
      {"C:\\ZAR.VOI", true},
      {"c:/zar.voi", true},
      {"SUB\\TAKE1.VOI", true},
      {"C:SUB\\..\\ZAR.VOI", true},
      {"INSIDE.VOI", true},
      {"D:ZAR.VOI", false},
      {"..\\ZAR.VOI", false},
      {"C:\\..\\ZAR.VOI", false},
      {"LONGFILENAME.VOICE", false},
      {"LONGFILE.VOI", false},
      {"ADIR.VOI", false},
      {"OUTSIDE.VOI", false},
      {"MISSING.VOI", false},
      {"", false},
      {"C:", false},
      {"SUB", false},
  };
  for (const Case& c : cases) {
    const int16_t h = pc::_open(c.name, O_RDONLY | O_BINARY);
    EXPECT_EQ(h >= 0, c.opens) << c.name;
    if (h >= 0) pc::_close(h);
  }
}

// What function 3Dh leaves in AX and the carry flag, for each kind of name.
TEST_F(DosFixture, OpenLeavesTheHandleOrTheErrorCodeInAx) {
  dir.write("ZAR.VOI", {1, 2, 3});
  std::filesystem::create_directory(dir.path() / "ADIR.VOI");
  const TempDir elsewhere;
  elsewhere.write("X.VOI", {4});
  std::filesystem::create_symlink(elsewhere.path() / "X.VOI", dir.path() / "OUTSIDE.VOI");
  std::filesystem::create_symlink(dir.path() / "GONE.VOI", dir.path() / "DANGLING.VOI");
  boot();
  struct Case {
    const char* name;
    uint8_t access;  // AL
    bool carry;
    uint16_t ax;
  };
  const Case cases[] = {
      {"ZAR.VOI", 0x00, false, 5},
      {"ZAR.VOI", 0x40, false, 5},  // sharing bits are no request to write
      {"ZAR.VOI", 0x01, true, pc::kErrAccessDenied},
      {"ZAR.VOI", 0x02, true, pc::kErrAccessDenied},
      {"MISSING.VOI", 0x00, true, pc::kErrFileNotFound},
      {"", 0x00, true, pc::kErrFileNotFound},
      {"*.VOI", 0x00, true, pc::kErrFileNotFound},
      {"LONGFILENAME.VOI", 0x00, true, pc::kErrFileNotFound},
      {"D:ZAR.VOI", 0x00, true, pc::kErrPathNotFound},
      {"..\\ZAR.VOI", 0x00, true, pc::kErrPathNotFound},
      {"NODIR\\ZAR.VOI", 0x00, true, pc::kErrPathNotFound},
      {"ZAR.VOI\\ZAR.VOI", 0x00, true, pc::kErrPathNotFound},
      {"ADIR.VOI", 0x00, true, pc::kErrAccessDenied},
      {"OUTSIDE.VOI", 0x00, true, pc::kErrAccessDenied},
      {"DANGLING.VOI", 0x00, true, pc::kErrFileNotFound},
  };
  for (const Case& c : cases) {
    pc::REGPACK r;
    r.r_ax = static_cast<uint16_t>(0x3D00 | c.access);
    r = callWithName(r, c.name);
    EXPECT_EQ((r.r_flags & pc::kCarryFlag) != 0, c.carry) << c.name;
    EXPECT_EQ(r.r_ax, c.ax) << c.name;
    if (!c.carry) {
      EXPECT_EQ(pc::_close(static_cast<int16_t>(r.r_ax)), 0) << c.name;
    }
  }
  EXPECT_EQ(m->dos().openFileCount(), 0);
}

TEST_F(DosFixture, ANameWithoutItsZeroWithin128BytesIsPathNotFound) {
  dir.write("ZAR.VOI", {1});
  boot();
  pc::REGPACK r;
  r.r_ax = 0x3D00;
  r = callWithName(r, std::string(128, 'A'));
  EXPECT_TRUE(r.r_flags & pc::kCarryFlag);
  EXPECT_EQ(r.r_ax, pc::kErrPathNotFound);
}

// Close, read and seek on handles that are not open files, and what a
// successful close and seek leave in the registers.
TEST_F(DosFixture, HandleCallsLeaveTheirResultsInTheRegisters) {
  dir.write("A.VOI", TempDir::pattern(70000));
  boot();
  ASSERT_EQ(pc::_open("A.VOI", O_RDONLY | O_BINARY), 5);
  struct Case {
    const char* what;
    uint16_t ax, bx, cx, dx;
    bool carry;
    uint16_t axAfter, dxAfter;
  };
  const Case cases[] = {
      {"seek to 65537", 0x4200, 5, 0x0001, 0x0001, false, 0x0001, 0x0001},
      {"seek 2 back", 0x4201, 5, 0xFFFF, 0xFFFE, false, 0xFFFF, 0x0000},
      {"seek to the end", 0x4202, 5, 0, 0, false, 70000 & 0xFFFF, 70000 >> 16},
      {"seek before the start", 0x4200, 5, 0xFFFF, 0xFFFF, true, pc::kErrSeek, 0xFFFF},
      {"seek from origin 3", 0x4203, 5, 0, 0, true, pc::kErrInvalidFunction, 0},
      {"seek on a closed handle", 0x4203, 6, 0, 0, true, pc::kErrInvalidHandle, 0},
      {"seek on standard input", 0x4200, 0, 0, 0, true, pc::kErrInvalidHandle, 0},
      {"read from a closed handle", 0x3F00, 6, 10, 0, true, pc::kErrInvalidHandle, 0},
      {"read from standard input", 0x3F00, 0, 10, 0, true, pc::kErrInvalidHandle, 0},
      {"read from handle 20", 0x3F00, 20, 10, 0, true, pc::kErrInvalidHandle, 0},
      {"close a closed handle", 0x3E00, 6, 0, 0, true, pc::kErrInvalidHandle, 0},
      {"close standard output", 0x3E00, 1, 0, 0, true, pc::kErrInvalidHandle, 0},
      {"close the file", 0x3E00, 5, 0, 0, false, 0x3E00, 0},
      {"close it again", 0x3E00, 5, 0, 0, true, pc::kErrInvalidHandle, 0},
  };
  for (const Case& c : cases) {
    pc::REGPACK r;
    r.r_ax = c.ax;
    r.r_bx = c.bx;
    r.r_cx = c.cx;
    r.r_dx = c.dx;
    r.r_ds = 0x4000;
    pc::intr(0x21, &r);
    EXPECT_EQ((r.r_flags & pc::kCarryFlag) != 0, c.carry) << c.what;
    EXPECT_EQ(r.r_ax, c.axAfter) << c.what;
    EXPECT_EQ(r.r_dx, c.dxAfter) << c.what;
  }
}

TEST_F(DosFixture, TheRuntimeCallsAnswerMinusOneOnFailure) {
  dir.write("A.VOI", {1, 2, 3});
  boot();
  EXPECT_EQ(pc::_open("MISSING.VOI", O_RDONLY | O_BINARY), -1);
  EXPECT_EQ(pc::_open("D:A.VOI", O_RDONLY | O_BINARY), -1);
  const int16_t h = pc::_open("A.VOI", O_RDONLY | O_BINARY);
  ASSERT_EQ(h, 5);
  EXPECT_EQ(pc::lseek(h, 0, 3), -1);  // no such origin
  EXPECT_EQ(pc::lseek(h, 2, SEEK_SET), 2);
  EXPECT_EQ(pc::tell(h), 2);
  EXPECT_EQ(pc::_close(h), 0);
  EXPECT_EQ(pc::_close(h), -1);
  EXPECT_EQ(pc::lseek(h, 0, SEEK_SET), -1);
  EXPECT_EQ(pc::tell(h), -1);
}

TEST_F(DosFixture, HandlesStartAfterTheStandardDevicesAndRunOut) {
  dir.write("A.VOI", {1});
  boot();
  std::vector<int16_t> handles;
  handles.reserve(15);
  for (int i = 0; i < 15; ++i) handles.push_back(pc::_open("A.VOI", O_RDONLY | O_BINARY));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(handles[static_cast<std::size_t>(i)], 5 + i);
  EXPECT_EQ(pc::_open("A.VOI", O_RDONLY | O_BINARY), -1);  // too many open files
  pc::REGPACK r;
  r.r_ax = 0x3D00;
  r.r_ds = 0x3000;
  r.r_dx = 0;
  const char name[] = "A.VOI";
  for (uint32_t i = 0; i < sizeof name; ++i) {
    m->memory().write(0x30000 + i, static_cast<uint8_t>(name[i]));
  }
  pc::intr(0x21, &r);
  EXPECT_TRUE(r.r_flags & pc::kCarryFlag);
  EXPECT_EQ(r.r_ax, pc::kErrTooManyOpenFiles);
  pc::_close(7);
  EXPECT_EQ(pc::_open("A.VOI", O_RDONLY | O_BINARY), 7);  // the lowest free handle
}

TEST_F(DosFixture, WritingIsRefused) {
  dir.write("A.VOI", {1, 2});
  boot();
  EXPECT_EQ(pc::_open("A.VOI", 2 | O_BINARY), -1);  // write only
  EXPECT_EQ(pc::_open("A.VOI", 4 | O_BINARY), -1);  // read and write
  pc::REGPACK r;
  r.r_ax = 0x4000;
  r.r_bx = static_cast<uint16_t>(pc::_open("A.VOI", O_RDONLY | O_BINARY));
  r.r_cx = 1;
  pc::intr(0x21, &r);
  EXPECT_TRUE(r.r_flags & pc::kCarryFlag);
  EXPECT_EQ(r.r_ax, pc::kErrAccessDenied);
}

TEST_F(DosFixture, ReadFillsMemoryAtDsDxAndReportsTheCount) {
  dir.write("A.VOI", TempDir::pattern(100));
  boot();
  const int16_t h = pc::_open("A.VOI", O_RDONLY | O_BINARY);
  pc::REGPACK r;
  r.r_ax = 0x3F00;
  r.r_bx = static_cast<uint16_t>(h);
  r.r_cx = 60;
  r.r_ds = 0x4000;
  r.r_dx = 0x0010;
  pc::intr(0x21, &r);
  EXPECT_FALSE(r.r_flags & pc::kCarryFlag);
  EXPECT_EQ(r.r_ax, 60);
  const auto expected = TempDir::pattern(100);
  for (uint32_t i = 0; i < 60; ++i) ASSERT_EQ(m->memory().read(0x40010 + i), expected[i]) << i;
  EXPECT_EQ(m->memory().read(0x40010 + 60), 0);  // not one byte more
  // At the end of the file the count falls short.
  r.r_ax = 0x3F00;
  r.r_cx = 60;
  pc::intr(0x21, &r);
  EXPECT_EQ(r.r_ax, 40);
  EXPECT_EQ(pc::tell(h), 100);
}

TEST_F(DosFixture, ReadWrapsWithinItsSegment) {
  dir.write("A.VOI", {0x11, 0x22, 0x33, 0x44});
  boot();
  pc::REGPACK r;
  r.r_ax = 0x3F00;
  r.r_bx = static_cast<uint16_t>(pc::_open("A.VOI", O_RDONLY | O_BINARY));
  r.r_cx = 4;
  r.r_ds = 0x5000;
  r.r_dx = 0xFFFE;
  pc::intr(0x21, &r);
  EXPECT_EQ(m->memory().read(0x5FFFE), 0x11);
  EXPECT_EQ(m->memory().read(0x5FFFF), 0x22);
  EXPECT_EQ(m->memory().read(0x50000), 0x33);
  EXPECT_EQ(m->memory().read(0x60000), 0x00);
}

TEST_F(DosFixture, SeekAndTell) {
  dir.write("A.VOI", TempDir::pattern(1000));
  boot();
  const int16_t h = pc::_open("A.VOI", O_RDONLY | O_BINARY);
  EXPECT_EQ(pc::tell(h), 0);
  EXPECT_EQ(pc::lseek(h, 0, SEEK_END), 1000);
  EXPECT_EQ(pc::tell(h), 1000);
  EXPECT_EQ(pc::lseek(h, -10, SEEK_CUR), 990);
  EXPECT_EQ(pc::lseek(h, 0, SEEK_SET), 0);
  EXPECT_EQ(pc::lseek(h, -1, SEEK_SET), -1);
  EXPECT_EQ(pc::tell(99), -1);  // not a handle
}

// Files of 2 GiB and more: DOS presents the first 2^31 - 1 bytes, the most a
// signed long reaches. The size the end of the file reports, every position
// and every read are held there, never wrapped into a small or negative
// number. Each file is sparse, with bytes A0h, A1h, ... from 2^31 - 5 on.
TEST_F(DosFixture, AFileLongerThanASignedLongIsPresentedAsItsFirst2GiB) {
  constexpr int64_t kMax = 0x7FFFFFFF;
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  std::vector<uint8_t> marks(8);
  for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = static_cast<uint8_t>(0xA0 + i);
  struct Case {
    uint64_t size;
    int32_t end;       // lseek to the end, and tell then
    uint16_t nearEnd;  // bytes that a read of 8 at 2^31 - 5 finds
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 1, 0},
      {kMax, kMax, 4},
      {kMax + 1, kMax, 4},
      {4 * kGiB - 1, kMax, 4},
      {4 * kGiB, kMax, 4},
      {4 * kGiB + 1, kMax, 4},
      {5 * kGiB, kMax, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    dir.sparse("BIG.VOI", c.size, kMax - 4, marks);
    boot();
    const int16_t h = pc::_open("BIG.VOI", O_RDONLY | O_BINARY);
    ASSERT_EQ(h, 5);
    EXPECT_EQ(pc::lseek(h, 0, SEEK_END), c.end);
    EXPECT_EQ(pc::tell(h), c.end);
    // INT 21h itself: the position in DX:AX, no carry.
    pc::REGPACK r;
    r.r_ax = 0x4202;
    r.r_bx = static_cast<uint16_t>(h);
    r.r_cx = 0;
    r.r_dx = 0;
    pc::intr(0x21, &r);
    EXPECT_FALSE(r.r_flags & pc::kCarryFlag);
    EXPECT_EQ((uint32_t{r.r_dx} << 16) | r.r_ax, static_cast<uint32_t>(c.end));
    // Nothing to read at the end.
    r.r_ax = 0x3F00;
    r.r_cx = 8;
    r.r_ds = 0x4000;
    r.r_dx = 0;
    pc::intr(0x21, &r);
    EXPECT_EQ(r.r_ax, 0);
    // A read across 2^31 - 1 ends there; the bytes before it are the file's.
    ASSERT_EQ(pc::lseek(h, kMax - 4, SEEK_SET), kMax - 4);
    for (uint32_t i = 0; i < 8; ++i) m->memory().write(0x40000 + i, 0);
    r.r_ax = 0x3F00;
    r.r_cx = 8;
    pc::intr(0x21, &r);
    EXPECT_FALSE(r.r_flags & pc::kCarryFlag);
    EXPECT_EQ(r.r_ax, c.nearEnd);
    for (uint32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(m->memory().read(0x40000 + i), i < c.nearEnd ? marks[i] : 0) << i;
    }
    EXPECT_EQ(pc::tell(h), kMax - 4 + c.nearEnd);
    // No position goes past 2^31 - 1, from wherever it is counted.
    EXPECT_EQ(pc::lseek(h, 0x7FFFFFFF, SEEK_SET), kMax);
    EXPECT_EQ(pc::lseek(h, 1, SEEK_CUR), kMax);
    EXPECT_EQ(pc::lseek(h, 0x7FFFFFFF, SEEK_END), kMax);
    EXPECT_EQ(pc::lseek(h, -kMax, SEEK_CUR), 0);
  }
}

TEST_F(DosFixture, InjectedFaultsShortenOrFailARead) {
  dir.write("A.VOI", TempDir::pattern(100));
  boot();
  int calls = 0;
  m->dos().setReadFault([&](uint16_t) -> std::optional<int> {
    ++calls;
    if (calls == 1) return 7;
    if (calls == 2) return -pc::kErrAccessDenied;
    return std::nullopt;
  });
  pc::REGPACK r;
  auto read = [&] {
    r.r_ax = 0x3F00;
    r.r_bx = 5;
    r.r_cx = 20;
    r.r_ds = 0x4000;
    r.r_dx = 0;
    pc::intr(0x21, &r);
  };
  ASSERT_EQ(pc::_open("A.VOI", O_RDONLY | O_BINARY), 5);
  read();
  EXPECT_EQ(r.r_ax, 7);
  EXPECT_FALSE(r.r_flags & pc::kCarryFlag);
  read();
  EXPECT_EQ(r.r_ax, pc::kErrAccessDenied);
  EXPECT_TRUE(r.r_flags & pc::kCarryFlag);
  read();
  EXPECT_EQ(r.r_ax, 20);
}

TEST_F(DosFixture, CtrlBreakEntersInt23AndEndsTheProgramWhenItSetsCarry) {
  dir.write("A.VOI", {1});
  boot();
  struct Case {
    bool carry;
    bool ends;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    static bool setCarry;
    static int entered;
    setCarry = c.carry;
    entered = 0;
    m->cpu().setVector(0x23, m->cpu().registerRoutine("break", [](pc::REGPACK& r) {
      ++entered;
      if (setCarry) r.r_flags |= pc::kCarryFlag;
    }));
    bool after = false;
    const int status = m->run([&] {
      m->input().requestBreak();
      pc::lseek(5, 0, SEEK_SET);  // any DOS call notices it
      pc::REGPACK r;
      r.r_ax = 0x3000;
      pc::intr(0x21, &r);
      after = true;
    });
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(after, !c.ends);
    EXPECT_EQ(status, pc::kControlBreakStatus);
  }
}

}  // namespace
