// Drive C's name rules: how a DOS path is split into names, which names are
// refused and with which error, and which host entries a name finds.
#include "platform/drive_c.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_dir.hpp"

namespace {

using pc::DosPath;
using pc::DriveC;
using testing_support::TempDir;

TEST(DriveCNames, SplitsAcceptedPathsIntoNamesInCapitals) {
  struct Case {
    const char* name;
    DosPath parts;
  };
  const Case cases[] = {
      {"ZAR.VOI", {"ZAR.VOI"}},
      {"zar.voi", {"ZAR.VOI"}},
      {"C:ZAR.VOI", {"ZAR.VOI"}},
      {"c:\\zar.voi", {"ZAR.VOI"}},
      {"C:/Sub/Take1.Voi", {"SUB", "TAKE1.VOI"}},
      {"SUB\\\\TAKE1.VOI\\", {"SUB", "TAKE1.VOI"}},  // empty names are skipped
      {".\\ZAR.VOI", {"ZAR.VOI"}},
      {"SUB\\.\\..\\ZAR.VOI", {"ZAR.VOI"}},
      {"A\\B\\..\\C", {"A", "C"}},
      // A name that ".." takes back is never looked at.
      {"LONGFILENAME\\..\\ZAR.VOI", {"ZAR.VOI"}},
      // Every path starts at drive C's root, the host's "/" too.
      {"/ETC/PASSWD", {"ETC", "PASSWD"}},
      {"A", {"A"}},
      {"ABCDEFGH.XYZ", {"ABCDEFGH.XYZ"}},
      {"A.B", {"A.B"}},
      {"{A}~_@.$%&", {"{A}~_@.$%&"}},
      {"!#'()-^`.9", {"!#'()-^`.9"}},
  };
  for (const Case& c : cases) {
    const auto split = DriveC::split(c.name);
    ASSERT_TRUE(split.ok()) << c.name << ": error " << split.error();
    EXPECT_EQ(split.value(), c.parts) << c.name;
  }
}

TEST(DriveCNames, RefusesWithTheErrorDosGives) {
  struct Case {
    const char* name;
    pc::DosError error;
  };
  const Case cases[] = {
      // Another drive.
      {"D:ZAR.VOI", pc::kErrPathNotFound},
      {"a:zar.voi", pc::kErrPathNotFound},
      {"A:", pc::kErrPathNotFound},
      // Above drive C's root, found as the path is read.
      {"..", pc::kErrPathNotFound},
      {"..\\ZAR.VOI", pc::kErrPathNotFound},
      {"C:\\..\\ZAR.VOI", pc::kErrPathNotFound},
      {"SUB\\..\\..\\ZAR.VOI", pc::kErrPathNotFound},
      {"BAD NAME\\..\\..", pc::kErrPathNotFound},
      // No name left.
      {"", pc::kErrFileNotFound},
      {"C:", pc::kErrFileNotFound},
      {"\\", pc::kErrFileNotFound},
      {".", pc::kErrFileNotFound},
      {"SUB\\..", pc::kErrFileNotFound},
      // Not short names, in the file's place or a directory's.
      {"ABCDEFGHI.VOI", pc::kErrFileNotFound},
      {"ZAR.VOIC", pc::kErrFileNotFound},
      {"ZAR.", pc::kErrFileNotFound},
      {".VOI", pc::kErrFileNotFound},
      {"...", pc::kErrFileNotFound},
      {"ZAR.V.I", pc::kErrFileNotFound},
      {"*.VOI", pc::kErrFileNotFound},
      {"ZAR?.VOI", pc::kErrFileNotFound},
      {"ZAR VOI", pc::kErrFileNotFound},
      {"A+B", pc::kErrFileNotFound},
      {"A\"B", pc::kErrFileNotFound},
      {"CC:ZAR.VOI", pc::kErrFileNotFound},
      {"\xC4.VOI", pc::kErrFileNotFound},
      {"LONGFILENAME\\ZAR.VOI", pc::kErrFileNotFound},
      {"SUB\\LONGFILENAME.VOICE", pc::kErrFileNotFound},
  };
  for (const Case& c : cases) {
    const auto split = DriveC::split(c.name);
    ASSERT_FALSE(split.ok()) << c.name;
    EXPECT_EQ(split.error(), c.error) << c.name;
  }
}

TEST(DriveCNames, HostEntriesFoundByADosName) {
  struct Case {
    const char* hostName;
    const char* dosName;
    bool matches;
  };
  const Case cases[] = {
      {"ZAR.VOI", "ZAR.VOI", true},
      {"zar.voi", "ZAR.VOI", true},
      {"Zar.Voi", "ZAR.VOI", true},
      {"sub", "SUB", true},
      {"zar.voi", "zar.voi", false},  // DOS names come in capitals
      {"zar.voi", "ZAR.VO", false},
      {"zar.vo", "ZAR.VOI", false},
      {"longfilename.voice", "LONGFILE.VOI", false},
      {"zar.voi.bak", "ZAR.VOI", false},
      {".zar", ".ZAR", false},  // not a short name: not seen
      {"a+b", "A+B", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DriveC::matches(c.hostName, c.dosName), c.matches)
        << c.hostName << " as " << c.dosName;
  }
}

// The file found opens for reading, its reads wait as usual, and what DOS
// refuses on the host side gets its error.
TEST(DriveCFiles, OpensTheFileANameFindsForReading) {
  const TempDir dir;
  dir.write("Sub/Take1.Voi", {4, 5, 6});
  std::filesystem::create_directory(dir.path() / "ADIR");
  const TempDir elsewhere;
  elsewhere.write("X.VOI", {7});
  std::filesystem::create_symlink(elsewhere.path() / "X.VOI", dir.path() / "OUTSIDE.VOI");
  ASSERT_EQ(::mkfifo((dir.path() / "PIPE").c_str(), 0600), 0);
  const DriveC drive(dir.str());

  const auto fd = drive.openForReading({"SUB", "TAKE1.VOI"});
  ASSERT_TRUE(fd.ok()) << fd.error();
  EXPECT_EQ(::fcntl(fd.value(), F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDONLY);
  uint8_t bytes[4] = {};
  EXPECT_EQ(::read(fd.value(), bytes, sizeof bytes), 3);
  EXPECT_EQ(bytes[2], 6);
  ::close(fd.value());

  struct Case {
    DosPath path;
    pc::DosError error;
  };
  const Case cases[] = {
      {{"MISSING.VOI"}, pc::kErrFileNotFound},
      {{"NODIR", "TAKE1.VOI"}, pc::kErrPathNotFound},
      {{"SUB", "TAKE1.VOI", "X"}, pc::kErrPathNotFound},
      {{"SUB"}, pc::kErrAccessDenied},
      {{"ADIR"}, pc::kErrAccessDenied},
      {{"PIPE"}, pc::kErrAccessDenied},
      {{"OUTSIDE.VOI"}, pc::kErrAccessDenied},
  };
  for (const Case& c : cases) {
    const auto refused = drive.openForReading(c.path);
    ASSERT_FALSE(refused.ok()) << c.path.back();
    EXPECT_EQ(refused.error(), c.error) << c.path.back();
  }
  const auto noDrive = DriveC((dir.path() / "GONE").string()).openForReading({"ZAR.VOI"});
  ASSERT_FALSE(noDrive.ok());
  EXPECT_EQ(noDrive.error(), pc::kErrPathNotFound);
}

// A file the user named on the command line stands in the root under the
// name the program opens, wherever it is on the host, in place of a file of
// that name in the directory; nothing else changes.
TEST(DriveCFiles, APresentedFileOpensInPlaceOfTheDirectorysOwn) {
  const TempDir dir;
  dir.write("ZAR.VOI", {1});
  dir.write("OTHER.VOI", {2});
  const TempDir elsewhere;
  elsewhere.write("my take.voi", {9, 8});
  const DriveC drive(dir.str(), {{"ZAR.VOI", (elsewhere.path() / "my take.voi").string()}});
  const auto readAll = [&drive](const DosPath& path) {
    const auto fd = drive.openForReading(path);
    std::vector<uint8_t> bytes(8);
    if (!fd.ok()) return std::vector<uint8_t>{};
    bytes.resize(static_cast<std::size_t>(
        std::max<ssize_t>(0, ::read(fd.value(), bytes.data(), bytes.size()))));
    ::close(fd.value());
    return bytes;
  };
  EXPECT_EQ(readAll({"ZAR.VOI"}), (std::vector<uint8_t>{9, 8}));
  EXPECT_EQ(readAll({"OTHER.VOI"}), (std::vector<uint8_t>{2}));

  // Gone by the time it is opened: the host path is named.
  const std::string gone = (elsewhere.path() / "gone.voi").string();
  const DriveC missing(dir.str(), {{"ZAR.VOI", gone}});
  const auto refused = missing.openForReading({"ZAR.VOI"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), pc::kErrFileNotFound);
  EXPECT_EQ(missing.whyNotOpened({"ZAR.VOI"}, refused.error()),
            gone + " cannot be opened (No such file or directory)");
}

}  // namespace
