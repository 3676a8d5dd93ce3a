// The file chooser's ways as they run: the desktop portal against a file
// chooser of the tests' own on a private session bus of their own (never
// the machine's), a bus without a portal, no bus at all, and zenity's place
// taken by scripts that answer as zenity does, so that its process is seen
// started, read, ended and reaped.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/chooser/file_chooser.hpp"
#include "host/chooser/recording_filters.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

using host::chooser::ChooserAnswer;
using host::chooser::ChooserMode;
using host::chooser::ChooserRequest;
using host::chooser::ChooserSetup;
using host::chooser::FileChooser;
using Kind = ChooserAnswer::Kind;

// How long a test waits for something that should come at once before it
// fails instead of hanging: a bound, not a measure.
constexpr int kBoundMs = 30'000;

// A child process whose standard output is read a line at a time.
class Child {
 public:
  // Runs `argv` with the test's environment, the session bus's address
  // set to `bus` when one is given.
  explicit Child(const std::vector<std::string>& argv, const std::string& bus = "") {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      if (!std::string_view(*e).starts_with("DBUS_SESSION_BUS_ADDRESS="))
        environment.emplace_back(*e);
    }
    if (!bus.empty()) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    std::vector<char*> args;
    std::vector<char*> envp;
    args.reserve(argv.size() + 1);
    envp.reserve(environment.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::execvpe(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line, without its newline; nullopt at the end of the output
  // or after the bound.
  std::optional<std::string> line() {
    for (;;) {
      if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, kBoundMs) != 1) return std::nullopt;
      char block[4096];
      const ssize_t got = ::read(out_, block, sizeof block);
      if (got <= 0) return std::nullopt;
      buffer_.append(block, static_cast<std::size_t>(got));
    }
  }
  // Every line up to the one `last` begins with, that one included.
  std::vector<std::string> linesThrough(const std::string& last) {
    std::vector<std::string> lines;
    while (std::optional<std::string> next = line()) {
      lines.push_back(*next);
      if (next->starts_with(last)) break;
    }
    return lines;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// A session bus of the test's own: no service on it but what a test starts,
// none activated.
class PrivateBus {
 public:
  PrivateBus() {
    const std::filesystem::path config = dir_.path() / "session.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << (dir_.path() / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                             "<allow own=\"*\"/><allow user=\"*\"/></policy>"
                             "</busconfig>\n";
    daemon_.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(),
                                             "--nofork", "--print-address"});
    address_ = daemon_->line().value_or("");
    // Never empty, which would be the user's own session bus.
    up_ = address_.starts_with("unix:path=" + (dir_.path() / "bus").string());
    if (!up_) address_ = "unix:path=" + (dir_.path() / "no-daemon").string();
  }
  // Whether dbus-daemon started and gave its address.
  bool up() const { return up_; }
  const std::string& address() const { return address_; }
  std::string dir() const { return dir_.path().string(); }

 private:
  testing_support::TempDir dir_;
  std::optional<Child> daemon_;
  std::string address_;
  bool up_ = false;
};

// The chooser's answer, waited for through its wake call.
class Waiter {
 public:
  std::function<void()> wake() {
    return [this] {
      const std::lock_guard lock(mutex_);
      woken_ = true;
      changed_.notify_all();
    };
  }
  std::optional<ChooserAnswer> answer(FileChooser& chooser) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return woken_; })) {
      return std::nullopt;
    }
    return chooser.poll();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
};

const ChooserRequest kSave{ChooserMode::kSave,
                           "Save the recording as",
                           "/home/me/caf\xC3\xA9 takes",
                           "talk-edited.wav",
                           0x4a0000e,
                           host::chooser::saveFilters("x.wav")};
const ChooserRequest kOpen{ChooserMode::kOpen,          "Open a recording", "/srv/takes", "", 0,
                           host::chooser::openFilters()};

// What a way was told to answer, and the answer's kind and its path (for
// a file chosen) or line.
struct AnswerCase {
  std::string given;
  Kind kind;
  std::string pathOrLine;
};

void expectAnswer(const std::optional<ChooserAnswer>& answer, const AnswerCase& c) {
  ASSERT_TRUE(answer.has_value()) << c.given << ": no answer";
  EXPECT_EQ(answer->kind, c.kind) << c.given << ": " << answer->line;
  EXPECT_EQ(c.kind == Kind::kChosen ? answer->path : answer->line, c.pathOrLine) << c.given;
}

std::string fakePortal() {
  return FAKE_FILE_CHOOSER;
}

TEST(PortalChooser, TheAnswerIsWhatThePortalSaidAndItWasAskedWhatTheRequestSays) {
  const AnswerCase cases[] = {
      {"uri=file:///home/me/take.wav", Kind::kChosen, "/home/me/take.wav"},
      {"uri=file:///home/me/my%20caf%C3%A9.voi", Kind::kChosen, "/home/me/my caf\xC3\xA9.voi"},
      {"cancel", Kind::kCancelled, ""},
      {"error", Kind::kFailed, "malvix: the desktop portal's file chooser failed"},
      {"none", Kind::kFailed, "malvix: the desktop portal's file chooser gave no file"},
      {"uri=https://example.org/take.wav", Kind::kFailed,
       "malvix: the chooser gave https://example.org/take.wav, which is not a local file"},
  };
  const PrivateBus bus;
  ASSERT_TRUE(bus.up()) << "dbus-daemon gave no address";
  for (const AnswerCase& c : cases) {
    Child portal({fakePortal(), c.given}, bus.address());
    ASSERT_EQ(portal.line(), "ready") << c.given;
    FileChooser chooser(ChooserSetup{bus.address(), ""});
    Waiter waiter;
    ASSERT_TRUE(chooser.ask(kSave, waiter.wake()));
    expectAnswer(waiter.answer(chooser), c);
    const std::vector<std::string> asked = portal.linesThrough("current_filter");
    EXPECT_THAT(asked, testing::IsSupersetOf({
                           "method SaveFile",
                           "parent x11:4a0000e",
                           "title Save the recording as",
                           "modal 1",
                           "current_name talk-edited.wav",
                           "current_folder /home/me/caf\xC3\xA9 takes (NUL-ended)",
                           "current_filter [WAV audio (.wav): 0,*.wav 0,*.WAV]",
                       }))
        << c.given;
    EXPECT_THAT(asked, testing::Contains(testing::StartsWith(
                           "filters [WAV audio (.wav): 0,*.wav 0,*.WAV] [Voice recordings (.voi): "
                           "0,*.voi 0,*.VOI] [FLAC")));
    EXPECT_THAT(asked,
                testing::Contains(testing::MatchesRegex("handle_token malvix_[0-9]+_[0-9]+")));
  }
}

}  // namespace

namespace {

// The answer to `request` on a chooser set up so, or nullopt after the bound.
std::optional<ChooserAnswer> answerOf(const ChooserSetup& setup, const ChooserRequest& request) {
  FileChooser chooser(setup);
  Waiter waiter;
  if (!chooser.ask(request, waiter.wake())) return std::nullopt;
  return waiter.answer(chooser);
}

TEST(PortalChooser, OpenAsksForAFileToOpenWithoutANameOrParent) {
  const PrivateBus bus;
  ASSERT_TRUE(bus.up()) << "dbus-daemon gave no address";
  Child portal({fakePortal(), "uri=file:///srv/takes/ZAR.VOI"}, bus.address());
  ASSERT_EQ(portal.line(), "ready");
  const auto answer = answerOf(ChooserSetup{bus.address(), ""}, kOpen);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->kind, Kind::kChosen);
  EXPECT_EQ(answer->path, "/srv/takes/ZAR.VOI");
  const std::vector<std::string> asked = portal.linesThrough("current_filter");
  EXPECT_THAT(asked, testing::IsSupersetOf({"method OpenFile", "parent ", "title Open a recording",
                                            "current_folder /srv/takes (NUL-ended)"}));
  EXPECT_THAT(asked, testing::Not(testing::Contains(testing::StartsWith("current_name"))));
}

// Where there is no portal, the way after it is taken at once: here the
// line, zenity not being on the path. How long it took is written out.
TEST(PortalChooser, NoBusOrNoPortalGivesTheLineWithoutZenity) {
  enum class Bus { kNone, kEmpty, kOwnerWithoutChooser };
  struct Case {
    Bus bus;
    ChooserMode mode;
    AnswerCase answer;
  };
  const Case cases[] = {
      {Bus::kNone,
       ChooserMode::kSave,
       {"no bus", Kind::kUnavailable,
        "malvix: no file chooser here (no session bus, zenity not installed): give the name with "
        "-o NAME"}},
      {Bus::kEmpty,
       ChooserMode::kOpen,
       {"a bus without a portal", Kind::kUnavailable,
        "malvix: no file chooser here (no desktop portal, zenity not installed): give the "
        "recording's name when starting: malvix NAME"}},
      {Bus::kOwnerWithoutChooser,
       ChooserMode::kSave,
       {"a portal without a file chooser", Kind::kUnavailable,
        "malvix: no file chooser here (no desktop portal, zenity not installed): give the name "
        "with -o NAME"}},
  };
  for (const Case& c : cases) {
    const PrivateBus bus;
    ASSERT_TRUE(bus.up()) << "dbus-daemon gave no address";
    std::optional<Child> owner;
    if (c.bus == Bus::kOwnerWithoutChooser) {
      owner.emplace(std::vector<std::string>{fakePortal(), "absent"}, bus.address());
      ASSERT_EQ(owner->line(), "ready");
    }
    const std::string address =
        c.bus == Bus::kNone ? "unix:path=" + bus.dir() + "/no-bus-here" : bus.address();
    const auto start = std::chrono::steady_clock::now();
    const auto answer =
        answerOf(ChooserSetup{address, ""}, c.mode == ChooserMode::kSave ? kSave : kOpen);
    std::cout << "the line came after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count()
              << " ms with " << c.answer.given << "\n";
    expectAnswer(answer, c.answer);
  }
}

// The window ending while the portal's dialog is up closes that dialog and
// does not wait for the user; a second request meanwhile is refused.
TEST(PortalChooser, EndingWhileTheDialogIsUpClosesItAndASecondAskIsRefused) {
  const PrivateBus bus;
  ASSERT_TRUE(bus.up()) << "dbus-daemon gave no address";
  Child portal({fakePortal(), "hold"}, bus.address());
  ASSERT_EQ(portal.line(), "ready");
  std::string handle;
  {
    FileChooser chooser(ChooserSetup{bus.address(), ""});
    ASSERT_TRUE(chooser.ask(kSave));
    for (const std::string& line : portal.linesThrough("current_filter")) {
      if (line.starts_with("handle_token ")) handle = line.substr(13);
    }
    ASSERT_FALSE(handle.empty()) << "the portal was not asked";
    EXPECT_TRUE(chooser.isOpen());
    EXPECT_FALSE(chooser.ask(kOpen)) << "a second request while one is open";
    EXPECT_FALSE(chooser.poll().has_value()) << "no answer while the dialog is up";
  }
  const std::optional<std::string> closed = portal.line();
  ASSERT_TRUE(closed.has_value()) << "the dialog was not closed";
  EXPECT_THAT(*closed, testing::MatchesRegex("closed /org/freedesktop/portal/desktop/request/"
                                             "[0-9_]+/" +
                                             handle));
}

}  // namespace

namespace {

// A folder on the path holding a `zenity` that records how it was started
// (its arguments, its input, its ignored and blocked signals, its process
// id) and then does `act`.
class FakeZenity {
 public:
  explicit FakeZenity(const std::string& act) {
    const std::filesystem::path script = dir_.path() / "zenity";
    const std::string d = dir_.path().string();
    std::ofstream(script) << "#!/bin/sh\nD='" << d << "'\n"
                          << "printf '%s\\n' \"$@\" > '" << d << "/args'\n"
                          << "readlink /proc/$$/fd/0 > '" << d << "/stdin'\n"
                          << "while read -r l; do case $l in Sig[BI]*) echo \"$l\";; esac; done"
                          << " < /proc/$$/status > '" << d << "/signals'\n"
                          << "echo $$ > '" << d << "/pid.new' && mv '" << d << "/pid.new' '" << d
                          << "/pid'\n"
                          << act << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  ChooserSetup setup() const {
    return ChooserSetup{"unix:path=" + dir_.path().string() + "/no-bus", dir_.path().string()};
  }
  std::string read(const char* name) const {
    std::ifstream in(dir_.path() / name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The process id it writes into `name` once it has started (its own
  // into "pid"), or -1 after the bound.
  pid_t awaitPid(const char* name = "pid") const {
    for (int waited = 0; waited < kBoundMs; waited += 10) {
      if (const std::string pid = read(name); !pid.empty()) return std::stoi(pid);
      ::usleep(10'000);
    }
    return -1;
  }

 private:
  testing_support::TempDir dir_;
};

// "blocked B, ignored I" from the SigBlk and SigIgn lines of a process's
// status, of signals 1 to 31 only (the C library keeps two of the real-time
// ones for itself).
std::string standardSignals(const std::string& status) {
  std::string blocked = "?";
  std::string ignored = "?";
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    const std::string mask = std::to_string(std::stoull(line.substr(8), nullptr, 16) & 0x7fffffffU);
    (line.starts_with("SigBlk:") ? blocked : ignored) = mask;
  }
  return "blocked " + blocked + ", ignored " + ignored;
}

TEST(ZenityChooser, ItsStatusAndOutputAreTheAnswer) {
  const AnswerCase cases[] = {
      {"printf '/home/me/a b.wav\\n'; exit 0", Kind::kChosen, "/home/me/a b.wav"},
      {"printf '/home/me/line\\nbreak.voi\\n'", Kind::kChosen, "/home/me/line\nbreak.voi"},
      {"exit 1", Kind::kCancelled, ""},
      {"exit 0", Kind::kFailed, "malvix: zenity's file chooser gave no name"},
      {"echo 'Gtk-WARNING: first' >&2; echo 'cannot open display: :99' >&2; echo >&2; exit 255",
       Kind::kFailed,
       "malvix: zenity's file chooser failed (status 255): cannot open display: :99"},
      {"exit 5", Kind::kFailed, "malvix: zenity's file chooser failed (status 5)"},
      {"kill -KILL $$", Kind::kFailed, "malvix: zenity's file chooser was ended by a signal"},
  };
  // The editor ignores these; zenity must not inherit that.
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  const auto oldSize = std::signal(SIGXFSZ, SIG_IGN);
  for (const AnswerCase& c : cases) {
    const FakeZenity zenity(c.given);
    expectAnswer(answerOf(zenity.setup(), kSave), c);
    EXPECT_EQ(zenity.read("args"),
              "--file-selection\n--save\n--title=Save the recording as\n"
              "--filename=/home/me/caf\xC3\xA9 takes/talk-edited.wav\n"
              "--file-filter=WAV audio (.wav) | *.wav *.WAV\n"
              "--file-filter=Voice recordings (.voi) | *.voi *.VOI\n"
              "--file-filter=FLAC audio (.flac) | *.flac *.FLAC\n"
              "--file-filter=Ogg Vorbis audio (.ogg) | *.ogg *.OGG\n"
              "--file-filter=AIFF audio (.aiff, .aif) | *.aiff *.AIFF *.aif *.AIF\n"
              "--file-filter=All files | *\n--modal\n--attach=77594638\n")
        << c.given;
    EXPECT_EQ(zenity.read("stdin"), "/dev/null\n") << c.given;
    EXPECT_EQ(standardSignals(zenity.read("signals")), "blocked 0, ignored 0") << c.given;
  }
  std::signal(SIGPIPE, oldPipe);
  std::signal(SIGXFSZ, oldSize);
}

// Ending the window while zenity is up ends zenity, even one that ignores
// SIGTERM, and reaps it: no process is left, not even a zombie. What it
// started in its process group ends with it.
TEST(ZenityChooser, EndingWhileItIsUpEndsAndReapsIt) {
  for (const char* act : {"exec sleep 1000", "trap '' TERM; exec sleep 1000",
                          "sleep 1000 & echo $! > \"$D/helper.new\" && mv \"$D/helper.new\" "
                          "\"$D/helper\"; wait"}) {
    const FakeZenity zenity(act);
    const bool helps = std::string_view(act).find("helper") != std::string_view::npos;
    pid_t pid = -1;
    int helperEnd = -1;  // a pidfd, readable once the helper has ended
    {
      FileChooser chooser(zenity.setup());
      ASSERT_TRUE(chooser.ask(kOpen));
      pid = zenity.awaitPid();
      ASSERT_GT(pid, 0) << act << ": zenity was not started";
      if (helps) {
        helperEnd = static_cast<int>(::syscall(SYS_pidfd_open, zenity.awaitPid("helper"), 0));
        ASSERT_GE(helperEnd, 0) << act;
      }
      EXPECT_EQ(::kill(pid, 0), 0) << act;
      EXPECT_FALSE(chooser.ask(kOpen)) << act << ": a second request while one is open";
    }
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1) << act << ": zenity is still there";
    EXPECT_EQ(errno, ESRCH) << act;
    if (helps) {
      pollfd ended{helperEnd, POLLIN, 0};
      const bool gone = ::poll(&ended, 1, kBoundMs) == 1;
      EXPECT_TRUE(gone) << act << ": what zenity started is still there";
      if (!gone) ::syscall(SYS_pidfd_send_signal, helperEnd, SIGKILL, nullptr, 0);
      ::close(helperEnd);
    }
  }
}

TEST(ZenityChooser, AChooserAsksAgainOnceItsAnswerIsTaken) {
  const FakeZenity zenity("printf '/srv/%s\\n' \"$(date +%N)\"");
  FileChooser chooser(zenity.setup());
  for (int round = 0; round < 2; ++round) {
    Waiter waiter;
    ASSERT_TRUE(chooser.ask(kOpen, waiter.wake())) << round;
    const auto answer = waiter.answer(chooser);
    ASSERT_TRUE(answer.has_value()) << round;
    EXPECT_EQ(answer->kind, Kind::kChosen) << round;
    EXPECT_THAT(answer->path, testing::StartsWith("/srv/")) << round;
    EXPECT_FALSE(chooser.isOpen()) << round;
    EXPECT_FALSE(chooser.poll().has_value()) << round << ": an answer is handed over once";
  }
}

}  // namespace
