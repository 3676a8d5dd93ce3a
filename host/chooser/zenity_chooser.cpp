/*
 * Runs zenity as a child process and turns how it ended into a ChooserAnswer. spawn makes two
 * close-on-exec pipes and starts the program with posix_spawn in a process group of its own.
 * readToEnd polls both pipes and the stop descriptor until both pipes reach their end. The child
 * is then reaped, and its status, output and error tail decide the answer. A stop instead ends the
 * group, reaps the child and answers cancelled.
 */
#include "host/chooser/zenity_chooser.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "host/chooser/zenity_arguments.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/owned_descriptor.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration): posix_spawn's environment

namespace host::chooser {

namespace {

using malvix::files::OwnedDescriptor;

// The most of zenity's error output kept: its last lines.
constexpr std::size_t kErrorTail = 4096;
// How long zenity is given to end after SIGTERM before it is killed.
constexpr int kTermGraceMs = 2000;

// Holds the read ends of the child's output and error pipes; posix_spawn fills `pid`.
struct Child {
  pid_t pid = -1;
  OwnedDescriptor out;
  OwnedDescriptor err;
};

// Holds posix_spawn's file actions and attributes so that both are destroyed on every return from
// spawn.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Input from /dev/null, output and error into the pipes' write ends; every
// signal as by default, none blocked, a process group of its own.
void prepare(SpawnSetup& setup, int outWrite, int errWrite) {
  // The child's input is /dev/null rather than this process's input.
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, outWrite, 1);
  posix_spawn_file_actions_adddup2(&setup.actions, errWrite, 2);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored signals and the signal mask would otherwise pass through exec into zenity. Resetting
  // every signal to its default and clearing the mask avoids that.
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  // Group 0 gives the child a group whose id is its own pid, which lets endChild signal zenity and
  // what it starts through -pid.
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
}

std::unique_ptr<Child> spawn(const std::string& program, const std::vector<std::string>& arguments,
                             std::string& error) {
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  // Close-on-exec keeps every pipe end out of the child, except the copies that dup2 makes as 1
  // and 2, which don't carry the flag.
  if (::pipe2(out.data(), O_CLOEXEC) != 0) {
    error = malvix::files::errorText(errno);
    return nullptr;
  }
  auto child = std::make_unique<Child>();
  child->out.fd = out[0];
  // The write ends live only until spawn returns. After they close here, the read ends reach their
  // end once the child's copies close too.
  const OwnedDescriptor outWrite(out[1]);
  if (::pipe2(err.data(), O_CLOEXEC) != 0) {
    error = malvix::files::errorText(errno);
    return nullptr;
  }
  child->err.fd = err[0];
  const OwnedDescriptor errWrite(err[1]);
  SpawnSetup setup;
  prepare(setup, outWrite.fd, errWrite.fd);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // posix_spawn returns its error number instead of setting errno.
  const int failed = ::posix_spawn(&child->pid, program.c_str(), &setup.actions, &setup.attributes,
                                   argv.data(), environ);
  if (failed != 0) {
    error = malvix::files::errorText(failed);
    return nullptr;
  }
  return child;
}

// Ends `pid` and what it started in its process group, and reaps it:
// SIGTERM, then SIGKILL when it has not ended within the grace.
void endChild(pid_t pid) {
  ::kill(-pid, SIGTERM);
  // A pidfd becomes readable when the process ends, so poll waits up to the grace for that. If no
  // pidfd can be opened, SIGKILL follows at once.
  const OwnedDescriptor watch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  pollfd ended{watch.fd, POLLIN, 0};
  if (watch.fd < 0 || ::poll(&ended, 1, kTermGraceMs) != 1) ::kill(-pid, SIGKILL);
  // Reaps the child so it doesn't linger as a zombie, retrying on EINTR.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Reads what is there on `fd` into `into`; false at its end or an error.
bool readSome(int fd, std::string& into) {
  std::array<char, 4096> block{};
  const ssize_t got = ::read(fd, block.data(), block.size());
  // EINTR and EAGAIN leave the pipe open for another try. A read of 0 is the pipe's end.
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) return false;
  into.append(block.data(), static_cast<std::size_t>(got));
  return true;
}

// Reads the child's output and error to their ends; false when `stop` was
// raised first.
bool readToEnd(Child& child, const StopSignal& stop, std::string& out, std::string& err) {
  while (child.out.fd >= 0 || child.err.fd >= 0) {
    std::array<pollfd, 3> fds{pollfd{child.out.fd, POLLIN, 0}, pollfd{child.err.fd, POLLIN, 0},
                              pollfd{stop.fd(), POLLIN, 0}};
    if (stop.raised()) return false;
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return false;
    // A pipe at its end or in error is closed and let go by its owner.
    if (fds[0].revents != 0 && !readSome(child.out.fd, out)) ::close(child.out.release());
    if (fds[1].revents != 0 && !readSome(child.err.fd, err)) ::close(child.err.release());
    // Only the last kErrorTail bytes of error output are kept, since only its last line is
    // reported.
    if (err.size() > kErrorTail) err.erase(0, err.size() - kErrorTail);
  }
  return !stop.raised();
}

// The last line of `text` that holds anything.
std::string lastLine(const std::string& text) {
  // Trailing newlines, carriage returns and spaces are passed over, so "warn\nGtk error\n" gives
  // "Gtk error".
  std::size_t end = text.find_last_not_of("\n\r ");
  if (end == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

ChooserAnswer answerOf(int status, std::string out, const std::string& err) {
  using Kind = ChooserAnswer::Kind;
  // Exit 1 is a cancel. Exit 0 is a choice, with one trailing newline taken off, and an empty name
  // is a failure.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return {Kind::kCancelled, {}, {}};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    if (out.ends_with('\n')) out.pop_back();
    if (!out.empty()) return {Kind::kChosen, out, {}};
    return {Kind::kFailed, {}, "malvix: zenity's file chooser gave no name"};
  }
  // Any other exit reports its status, or that a signal ended the child, followed by the last
  // non-blank line of the error output.
  std::string line = WIFEXITED(status) ? "malvix: zenity's file chooser failed (status " +
                                             std::to_string(WEXITSTATUS(status)) + ")"
                                       : "malvix: zenity's file chooser was ended by a signal";
  if (const std::string why = lastLine(err); !why.empty()) line += ": " + why;
  return {Kind::kFailed, {}, line};
}

}  // namespace

ChooserAnswer runZenity(const std::string& zenity, const ChooserRequest& request,
                        const StopSignal& stop) {
  std::string error;
  const std::unique_ptr<Child> child = spawn(zenity, zenityArguments(request), error);
  if (!child) {
    return {ChooserAnswer::Kind::kFailed, {}, "malvix: zenity could not be started: " + error};
  }
  std::string out;
  std::string err;
  if (!readToEnd(*child, stop, out, err)) {
    endChild(child->pid);
    return {ChooserAnswer::Kind::kCancelled, {}, {}};
  }
  int status = 0;
  // Both pipes have reached their end by now, so this waits for the exit itself, retrying on
  // EINTR.
  while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  return answerOf(status, std::move(out), err);
}

}  // namespace host::chooser
