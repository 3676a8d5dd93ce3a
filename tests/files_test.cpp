// lib/files' small parts: errno in words, the temporary folder, whole
// writes, unnamed files and the spool of a stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/files/error_text.hpp"
#include "lib/files/shown_name.hpp"
#include "lib/files/spool.hpp"
#include "lib/files/temporary_folder.hpp"
#include "lib/files/unnamed_file.hpp"
#include "lib/files/write_all.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = malvix::files;
using testing_support::ScopedEnv;

// Everything left to read on `fd`.
std::vector<uint8_t> readToEnd(int fd) {
  std::vector<uint8_t> all;
  std::array<uint8_t, 4096> block{};
  for (;;) {
    // Reads in 4096-byte blocks and retries a read cut short by a signal; end of file and any
    // other error both end the loop, so a failed read returns the bytes gathered so far rather
    // than reporting the error.
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return all;
    all.insert(all.end(), block.begin(), block.begin() + n);
  }
}

// A pipe's reading end with `bytes` written into it by a thread of its own
// (more than a pipe holds), the writer closed once they are all in.
class FilledPipe {
 public:
  // Both ends are close-on-exec. The writer thread holds `bytes` by reference, so the vector must
  // outlive this object, as it does in the spool test, where the pipe lives in an inner block. The
  // writer's error text is dropped.
  explicit FilledPipe(const std::vector<uint8_t>& bytes) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
      throw std::system_error(errno, std::generic_category());
    read_ = ends[0];
    writer_ = std::thread([w = ends[1], &bytes] {
      std::string ignored;
      files::writeAll(w, bytes, ignored);
      ::close(w);
    });
  }
  ~FilledPipe() {
    // Joining before closing the reading end means the destructor waits until the reader has taken
    // every byte. Closing first would make the writer's remaining writes fail on a pipe with no
    // reader.
    writer_.join();
    ::close(read_);
  }
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;
  int fd() const { return read_; }

 private:
  int read_ = -1;
  std::thread writer_;
};

// Byte i is (7i + i/251) mod 256. For example, byte 1 is 7 and byte 251 is (1757 + 1) mod 256 =
// 222. The 251 term shifts the 256-byte cycle of 7i, so blocks that are dropped, repeated or
// reordered rarely compare equal.
std::vector<uint8_t> counting(std::size_t n) {
  std::vector<uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(ErrorText, WordsErrnoAsTheSystemDoesAndNoCodeAsAnInputOutputError) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {ENOENT, "No such file or directory"},
      {ENOSPC, "No space left on device"},
      {EISDIR, "Is a directory"},
      {0, "Input/output error"},
  };
  for (const auto& c : cases) EXPECT_EQ(files::errorText(c.code), c.text) << c.code;
}

// A name as it is shown: nothing in it can end a line, move a terminal's
// cursor or break a box's text; everything else stands as it is.
TEST(ShownName, EscapesControlCharactersAndBytesThatAreNotUtf8) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // Only \n, \t and \r get letter escapes. Every other byte that is escaped becomes \xHH with
  // capital hex, and a backslash already in the name stays single.
  const Case cases[] = {
      {"dir/take 1.voi", "dir/take 1.voi"},
      {"a\nmalvix: saved the recording.voi", "a\\nmalvix: saved the recording.voi"},
      {"a\tb\rc", "a\\tb\\rc"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[2Jx\x7f", "\\x1B[2Jx\\x7F"},
      {"back\\slash", "back\\slash"},
      {"caf\u00e9 \u2013 \U0001F600.voi", "caf\u00e9 \u2013 \U0001F600.voi"},
      // C1 controls (U+0085, U+009B) are escaped byte by byte.
      {"a\u0085b\u009b", "a\\xC2\\x85b\\xC2\\x9B"},
      {"\u00a0", "\u00a0"},
      // Not UTF-8: a lone continuation byte, a cut sequence, an overlong
      // form, a surrogate, past U+10FFFF.
      {"a\x80z", "a\\x80z"},
      {"a\xe2\x82", "a\\xE2\\x82"},
      {"\xc0\xaf", "\\xC0\\xAF"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(files::shownName(c.name), c.shown);
  }
}

TEST(TemporaryFolder, IsTmpdirOrTmpWhenItIsUnsetOrEmpty) {
  const struct {
    std::optional<std::string> tmpdir;
    const char* folder;
  } cases[] = {
      {std::nullopt, "/tmp"},
      {"", "/tmp"},
      {"/var/spool/x", "/var/spool/x"},
      {"relative/", "relative/"},
  };
  // ScopedEnv sets TMPDIR for one case, or unsets it for nullopt, and restores it when the case
  // ends. A relative value comes back exactly as given, trailing slash included.
  for (const auto& c : cases) {
    const ScopedEnv env("TMPDIR", c.tmpdir);
    EXPECT_EQ(files::temporaryFolder(), c.folder) << c.tmpdir.value_or("(unset)");
  }
}

TEST(WriteAll, WritesEveryByteThroughAPipeAndWordsAFailure) {
  // 1 << 20 is 1,048,576 bytes. writeAll would block once the pipe is full, so a reader thread has
  // to drain it at the same time.
  const std::vector<uint8_t> bytes = counting(1 << 20);  // many times what a pipe holds
  std::array<int, 2> ends{};
  ASSERT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
  std::vector<uint8_t> got;
  std::thread reader([&] { got = readToEnd(ends[0]); });
  std::string error;
  EXPECT_TRUE(files::writeAll(ends[1], bytes, error)) << error;
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(got, bytes);

  // A descriptor opened only for reading makes write fail with EBADF, which errorText words as
  // "Bad file descriptor".
  const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(files::writeAll(readOnly, bytes, error));
  EXPECT_EQ(error, "Bad file descriptor");
  ::close(readOnly);
}

TEST(UnnamedFile, LeavesNoNameInItsFolderAndFailsWhereThereIsNoFolder) {
  const testing_support::TempDir temp;
  const int fd = files::openUnnamedFile(temp.str(), "files_test");
  ASSERT_GE(fd, 0) << files::errorText(errno);
  EXPECT_EQ(::write(fd, "abc", 3), 3);
  // The folder stays empty while the file is open and written to, so the file has no name in it.
  EXPECT_TRUE(fs::is_empty(temp.path()));
  ::close(fd);
  EXPECT_EQ(files::openUnnamedFile((temp.path() / "missing").string(), "files_test"), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(Spool, CopiesAStreamToItsEndAndGivesTheCopyFromItsStart) {
  const std::vector<uint8_t> bytes = counting(300000);
  // TMPDIR points at a fresh folder for each place, so the emptiness check below sees only what
  // this spool left.
  for (const files::SpoolPlace place :
       {files::SpoolPlace::kMemory, files::SpoolPlace::kUnnamedTemporary}) {
    SCOPED_TRACE(static_cast<int>(place));
    const testing_support::TempDir temp;
    const ScopedEnv env("TMPDIR", temp.str());
    std::optional<files::Spooled> spooled;
    files::SpoolFailure failure;
    {
      const FilledPipe pipe(bytes);
      // spoolToEnd returns before the inner block closes, so the pipe's destructor finds the
      // writer finished. The copy's descriptor lives on past the pipe.
      spooled = files::spoolToEnd(pipe.fd(), place, "files_test", failure);
    }
    ASSERT_TRUE(spooled) << static_cast<int>(failure.step) << files::errorText(failure.code);
    EXPECT_EQ(readToEnd(spooled->fd), bytes);
    EXPECT_EQ(::fcntl(spooled->fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    // Nothing in the temporary folder, even while the copy is open.
    EXPECT_TRUE(fs::is_empty(temp.path()));
    ::close(spooled->fd);
  }
}

TEST(Spool, SaysWhichStepFailedWithErrnoAndLeavesNothingBehind) {
  const testing_support::TempDir temp;
  const fs::path folder = temp.path() / "spool";
  fs::create_directory(folder);
  // /dev/null opened write-only, so every read from it fails with EBADF.
  const int unreadable = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const struct {
    std::string tmpdir;
    files::SpoolPlace place;
    int from;
    files::SpoolStep step;
    int code;
  } cases[] = {
      {(temp.path() / "missing").string(), files::SpoolPlace::kUnnamedTemporary, unreadable,
       files::SpoolStep::kMake, ENOENT},
      {folder.string(), files::SpoolPlace::kUnnamedTemporary, unreadable, files::SpoolStep::kRead,
       EBADF},
      {folder.string(), files::SpoolPlace::kMemory, unreadable, files::SpoolStep::kRead, EBADF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir + " " + std::to_string(static_cast<int>(c.place)));
    const ScopedEnv env("TMPDIR", c.tmpdir);
    files::SpoolFailure failure;
    EXPECT_FALSE(files::spoolToEnd(c.from, c.place, "files_test", failure));
    EXPECT_EQ(failure.step, c.step);
    EXPECT_EQ(failure.code, c.code);
    EXPECT_TRUE(fs::is_empty(folder));
  }
  ::close(unreadable);
}

}  // namespace
