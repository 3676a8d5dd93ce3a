// replaceFile and replaceFileWaiting: signals met while a file is written,
// a file-size limit, names of the process's own descriptors, and the
// waits for a FIFO's reader or a full pipe that the caller can give up.
#include "lib/files/replace_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/files/write_all.hpp"
#include "testing/run_tool.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = malvix::files;
using testing_support::slurp;

void spill(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Everything written into the FIFO at `path` until its writer closes it.
std::string readFifo(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string all;
  std::array<char, 4096> block{};
  for (ssize_t n = 0; fd >= 0 && (n = ::read(fd, block.data(), block.size())) > 0;) {
    all.append(block.data(), static_cast<std::size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  return all;
}

std::vector<uint8_t> counting(std::size_t n) {
  std::vector<uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 241);
  return bytes;
}

// Runs `body` in a child process (which may set signals and limits as it
// likes) and gives its wait status.
int inChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// A signal's disposition for as long as it lives.
class SignalSet {
 public:
  SignalSet(int sig, void (*handler)(int)) : sig_(sig) { old_ = std::signal(sig, handler); }
  ~SignalSet() { std::signal(sig_, old_); }
  SignalSet(const SignalSet&) = delete;
  SignalSet& operator=(const SignalSet&) = delete;

 private:
  int sig_;
  void (*old_)(int);
};

std::atomic<int> caught{0};
extern "C" void noteSignal(int) {
  ++caught;
}

// A signal raised halfway through the write: where the caller catches or
// ignores it, it is the caller's and the file is written whole; where it
// would end the process, it does, the temporary file removed and the old
// contents kept.
TEST(ReplaceFile, ASignalWhileWritingIsTheCallersUnlessItEndsTheProcess) {
  enum class Disposition { kCaught, kIgnored, kDefault };
  struct Case {
    int sig;
    Disposition disposition;
  };
  const Case cases[] = {
      {SIGINT, Disposition::kCaught},   {SIGTERM, Disposition::kCaught},
      {SIGHUP, Disposition::kCaught},   {SIGXFSZ, Disposition::kCaught},
      {SIGTERM, Disposition::kIgnored}, {SIGXFSZ, Disposition::kIgnored},
      {SIGINT, Disposition::kDefault},  {SIGTERM, Disposition::kDefault},
      {SIGHUP, Disposition::kDefault},  {SIGXFSZ, Disposition::kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + ", disposition " +
                 std::to_string(static_cast<int>(c.disposition)));
    const testing_support::TempDir temp;
    const fs::path out = temp.path() / "out.voi";
    spill(out, "previous contents");
    const int status = inChild([&] {
      if (c.disposition == Disposition::kCaught) std::signal(c.sig, noteSignal);
      if (c.disposition == Disposition::kIgnored) std::signal(c.sig, SIG_IGN);
      if (c.disposition == Disposition::kDefault) std::signal(c.sig, SIG_DFL);
      std::string error;
      const bool ok = files::replaceFile(
          out.string(),
          [&](int fd, std::string& err) {
            if (::write(fd, "first half, ", 12) != 12) return false;
            ::raise(c.sig);
            return files::writeAll(fd, std::vector<uint8_t>{'s', 'e', 'c', 'o', 'n', 'd'}, err);
          },
          error);
      return (ok ? 10 : 20) + caught.load();
    });
    if (c.disposition == Disposition::kDefault) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), c.sig);
      EXPECT_EQ(slurp(out), "previous contents");
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), c.disposition == Disposition::kCaught ? 11 : 10);
      EXPECT_EQ(slurp(out), "first half, second");
    }
    EXPECT_EQ(testing_support::hiddenNames(temp.path()), std::vector<std::string>{});
  }
}

// Past the file-size limit, with SIGXFSZ ignored as the editor ignores it,
// the write fails in words and the old file stays.
TEST(ReplaceFile, AFileSizeLimitIsAnErrorWhenSigxfszIsIgnored) {
  const testing_support::TempDir temp;
  const fs::path out = temp.path() / "big.voi";
  const fs::path said = temp.path() / "error.txt";
  spill(out, "previous contents");
  const int status = inChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    std::string error;
    const bool ok = files::replaceFile(
        out.string(),
        [](int fd, std::string& err) { return files::writeAll(fd, counting(20000), err); }, error);
    spill(said, error);
    return ok ? 1 : 0;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(said), "File too large");
  EXPECT_EQ(slurp(out), "previous contents");
  EXPECT_EQ(testing_support::hiddenNames(temp.path()), std::vector<std::string>{});
}

// A name for one of the process's own descriptors writes through that
// descriptor at its offset, as "-" does: a file the shell opened with ">>"
// keeps what it had, and is the same file after.
TEST(ReplaceFile, OwnDescriptorsAreWrittenThroughNotReplaced) {
  const testing_support::TempDir temp;
  const fs::path log = temp.path() / "log.bin";
  const std::string pid = std::to_string(::getpid());
  const std::vector<std::function<std::string(int)>> names = {
      [](int fd) { return "/dev/fd/" + std::to_string(fd); },
      [](int fd) { return "/proc/self/fd/" + std::to_string(fd); },
      [](int fd) { return "/proc/thread-self/fd/" + std::to_string(fd); },
      [&pid](int fd) { return "/proc/" + pid + "/fd/" + std::to_string(fd); },
  };
  for (const auto& nameOf : names) {
    spill(log, "H");
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat before {};
    ASSERT_EQ(::fstat(fd, &before), 0);
    const std::string name = nameOf(fd);
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_TRUE(files::replaceFile(
        name, [](int out, std::string& err) { return files::writeAll(out, counting(300), err); },
        error))
        << error;
    EXPECT_EQ(::write(fd, "T", 1), 1);  // the descriptor is still open, at the end
    ::close(fd);
    const std::vector<uint8_t> data = counting(300);
    EXPECT_EQ(slurp(log), "H" + std::string(data.begin(), data.end()) + "T");
    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(testing_support::hiddenNames(temp.path()), std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------------------
// replaceFileWaiting.

// What the waits asked: how many times, and the answer to give each time.
struct Asker {
  int asked = 0;
  std::function<bool(int asked)> answer;
  std::function<bool()> keepWaiting() {
    return [this] { return answer(++asked); };
  }
};

const auto kWriteMegabyte = [](int fd, std::string& err) {
  return files::writeAll(fd, counting(1 << 20), err);
};

TEST(ReplaceFileWaiting, AFifoWithNoReaderIsWaitedForUntilTheCallerGivesUp) {
  const testing_support::TempDir temp;
  const fs::path fifo = temp.path() / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Asker asker{0, [](int asked) { return asked < 3; }};
  std::string error;
  EXPECT_FALSE(
      files::replaceFileWaiting(fifo.string(), kWriteMegabyte, error, asker.keepWaiting()));
  EXPECT_EQ(error, "Operation canceled");
  EXPECT_EQ(asker.asked, 3);
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(ReplaceFileWaiting, AReaderThatComesLateGetsEveryByte) {
  const testing_support::TempDir temp;
  const fs::path fifo = temp.path() / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader;
  Asker asker{0, [&](int asked) {
                if (asked == 2) reader = std::thread([&] { received = readFifo(fifo); });
                return true;
              }};
  std::string error;
  EXPECT_TRUE(files::replaceFileWaiting(fifo.string(), kWriteMegabyte, error, asker.keepWaiting()))
      << error;
  reader.join();
  const std::vector<uint8_t> data = counting(1 << 20);
  EXPECT_TRUE(received == std::string(data.begin(), data.end())) << received.size() << " bytes";
  EXPECT_GE(asker.asked, 2);
}

// A reader that goes away early is a broken pipe, told, with SIGPIPE
// ignored as the editor ignores it; one that stops reading is waited for
// until the caller gives up.
TEST(ReplaceFileWaiting, AReaderThatStopsIsAnErrorOrAWaitTheCallerEnds) {
  const SignalSet noPipeSignal(SIGPIPE, SIG_IGN);
  for (const bool closes : {true, false}) {
    SCOPED_TRACE(closes ? "the reader closes" : "the reader stops reading");
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
    if (closes) ::close(ends[0]);
    Asker asker{0, [](int asked) { return asked < 5; }};
    std::string error;
    EXPECT_FALSE(files::replaceFileWaiting("/proc/self/fd/" + std::to_string(ends[1]),
                                           kWriteMegabyte, error, asker.keepWaiting()));
    EXPECT_EQ(error, closes ? "Broken pipe" : "Operation canceled");
    EXPECT_EQ(asker.asked, closes ? 0 : 5);
    ::close(ends[1]);
    if (!closes) ::close(ends[0]);
  }
}

}  // namespace

// A copy's name: one the writer chose is never followed as a link nor
// written into, whoever put what there; one the user gave is followed only
// to a file of the user's own. Another user is played by chown'ing to
// nobody, which only root may do.
TEST(ReplaceCopy, NeverWritesThroughAnotherUsersLinkOrIntoTheirFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
  constexpr uid_t kNobody = 65534;
  enum class There {
    kNothing,
    kOwnFile,
    kOthersFile,
    kLinkToOwn,
    kLinkToOthers,
    kDangling,
    kOthersDangling,
    kFifo
  };
  struct Case {
    const char* what;
    bool chosen;
    There there;
    bool written;       // the copy is at the name (through the link for a user's name)
    const char* error;  // when not written
    mode_t mode;        // of the file written
  };
  const Case cases[] = {
      {"chosen, nothing there", true, There::kNothing, true, "", 0600},
      {"chosen, this user's own file", true, There::kOwnFile, true, "", 0600},
      {"chosen, another user's file", true, There::kOthersFile, false, files::kNotOwnFile, 0},
      {"chosen, a link to this user's file", true, There::kLinkToOwn, false, files::kNotOwnFile, 0},
      {"chosen, a link to another user's file", true, There::kLinkToOthers, false,
       files::kNotOwnFile, 0},
      {"chosen, a dangling link", true, There::kDangling, false, files::kNotOwnFile, 0},
      {"chosen, a FIFO", true, There::kFifo, false, files::kNotOwnFile, 0},
      {"the user's, nothing there", false, There::kNothing, true, "", 0600},
      {"the user's, their own file keeps its mode", false, There::kOwnFile, true, "", 0640},
      {"the user's, a link to their own file", false, There::kLinkToOwn, true, "", 0640},
      {"the user's, a link to another user's file", false, There::kLinkToOthers, false,
       files::kOtherUsersLink, 0},
      {"the user's, their own dangling link", false, There::kDangling, true, "", 0600},
      {"the user's, another user's dangling link", false, There::kOthersDangling, false,
       files::kOtherUsersLink, 0},
  };
  const std::vector<uint8_t> copy = {1, 2, 3};
  const std::string before = "the target's own bytes";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    const fs::path name = dir.path() / "copy.voi";
    const fs::path target = dir.path() / "target";
    const auto makeTarget = [&](uid_t owner) {
      spill(target, before);
      fs::permissions(target, fs::perms(0640));
      ASSERT_EQ(::chown(target.c_str(), owner, owner), 0);
    };
    switch (c.there) {
      case There::kNothing:
        break;
      case There::kOwnFile:
        spill(name, before);
        fs::permissions(name, fs::perms(0640));
        break;
      case There::kOthersFile:
        spill(name, before);
        ASSERT_EQ(::chown(name.c_str(), kNobody, kNobody), 0);
        break;
      case There::kLinkToOwn:
      case There::kLinkToOthers:
        makeTarget(c.there == There::kLinkToOwn ? ::geteuid() : kNobody);
        fs::create_symlink(target, name);
        ASSERT_EQ(::lchown(name.c_str(), kNobody, kNobody), 0);
        break;
      case There::kDangling:
      case There::kOthersDangling:
        fs::create_symlink(target, name);
        if (c.there == There::kOthersDangling) {
          ASSERT_EQ(::lchown(name.c_str(), kNobody, kNobody), 0);
        }
        break;
      case There::kFifo:
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        break;
    }
    const bool link = c.there == There::kLinkToOwn || c.there == There::kLinkToOthers ||
                      c.there == There::kDangling || c.there == There::kOthersDangling;
    std::string error;
    const bool ok = files::replaceCopy(
        name.string(), files::CopyRules{c.chosen, 0600},
        [&copy](int fd, std::string& err) { return files::writeAll(fd, copy, err); }, error, {});
    EXPECT_EQ(ok, c.written) << error;
    EXPECT_EQ(error, c.written ? "" : c.error);
    // A link stays a link, whatever was done.
    EXPECT_EQ(fs::is_symlink(name), link);
    const fs::path written = link ? target : name;
    if (c.written) {
      EXPECT_EQ(slurp(written), std::string(copy.begin(), copy.end()));
      struct stat st {};
      ASSERT_EQ(::stat(written.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode);
    } else if (c.there != There::kFifo) {
      // The file there, or the link's target, is as it was; a dangling
      // link's target is not made.
      const bool dangling = c.there == There::kDangling || c.there == There::kOthersDangling;
      EXPECT_EQ(fs::exists(written), !dangling);
      if (!dangling) {
        EXPECT_EQ(slurp(written), before);
      }
    }
    // No temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
  }
}

// A copy takes the input's read and write bits, less the umask; a stream's
// copy 0666 less the umask.
TEST(ReplaceCopy, ACopyTakesTheInputsPermissions) {
  struct Case {
    std::optional<mode_t> input;
    mode_t umask;
    mode_t copy;
  };
  const Case cases[] = {
      {0600, 022, 0600},         {0644, 022, 0644}, {0666, 022, 0644}, {0755, 022, 0644},
      {0640, 027, 0640},         {0444, 022, 0444}, {04755, 0, 0644},  {std::nullopt, 022, 0644},
      {std::nullopt, 077, 0600}, {0666, 0, 0666},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input) + " " + std::to_string(c.umask));
    EXPECT_EQ(files::copyMode(c.input, c.umask), c.copy);
  }
}
