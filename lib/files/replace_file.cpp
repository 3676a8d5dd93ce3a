#include "lib/files/replace_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "lib/files/error_text.hpp"
#include "lib/files/own_descriptor.hpp"
#include "lib/files/owned_descriptor.hpp"

namespace malvix::files {
namespace {

// How many symbolic links are followed before giving up, as the kernel does.
constexpr int kMaxLinks = 40;

// The signals that end a tool while it writes, whose handler removes the
// temporary file first.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// The temporary file the handler removes. Set and cleared only while those
// signals are blocked, so the handler never sees a name half written, nor a
// name mkstemp tried that belongs to someone else.
char tempPath[PATH_MAX];
volatile sig_atomic_t tempSet = 0;

extern "C" void removeTempAndEnd(int sig) {
  if (tempSet != 0) ::unlink(tempPath);
  // SA_RESETHAND has put the default action back: raised again, the signal
  // ends the process as it would have without the handler, once this returns.
  ::raise(sig);
}

const char* toolName = "tool";

// Only calls that are safe anywhere: the allocator may have failed halfway.
extern "C" void outOfMemory() {
  static const char kMessage[] = ": out of memory\n";
  const std::size_t length = std::strlen(toolName);
  (void)!::write(STDERR_FILENO, toolName, length);
  (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  if (tempSet != 0) ::unlink(tempPath);
  ::_exit(1);
}

// Whether a signal so handled ends the process: the default action, which
// the handler stands in for. A signal ignored or caught is the caller's.
bool endsTheProcess(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

// Blocks the cleanup signals for as long as it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kCleanupSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_{};
};

// Renames `from` to `to` unless `to` exists (a link too): renameat2's
// RENAME_NOREPLACE, or where the file system lacks it a hard link and an
// unlink, which never replace a name either; on one without hard links
// too, a rename while lstat finds nothing there.
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return false;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// A temporary file made from a mkstemp pattern, removed when the object goes
// unless it was renamed into place, and removed by the cleanup signals'
// handler while it exists. Signals the process ignores stay ignored.
class TempFile {
 public:
  explicit TempFile(std::string pattern) : path_(std::move(pattern)) {
    if (path_.size() >= sizeof tempPath) {
      errno = ENAMETOOLONG;
      return;
    }
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = removeTempAndEnd;
      action.sa_flags = SA_RESETHAND;
      sigemptyset(&action.sa_mask);
      sigaction(kCleanupSignals[i], nullptr, &old_[i]);
      installed_[i] =
          endsTheProcess(old_[i]) && sigaction(kCleanupSignals[i], &action, nullptr) == 0;
    }
    const SignalsBlocked blocked;
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) return;
    std::memcpy(tempPath, path_.c_str(), path_.size() + 1);
    tempSet = 1;
  }

  ~TempFile() {
    const int saved = errno;
    if (fd_ >= 0) ::close(fd_);
    {
      const SignalsBlocked blocked;
      if (tempSet != 0) ::unlink(tempPath);
      tempSet = 0;
    }
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      if (installed_[i]) sigaction(kCleanupSignals[i], &old_[i], nullptr);
    }
    errno = saved;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }

  bool close(std::string& error) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) == 0) return true;
    error = errorText(errno);
    return false;
  }

  // Renames the file to `target`; from then on it is no longer removed.
  // With `noReplace`, a name that has come to exist meanwhile is left as
  // it is and the commit fails with EEXIST.
  bool commit(const std::string& target, bool noReplace, std::string& error) {
    const SignalsBlocked blocked;
    if (!(noReplace ? renameNoReplace(path_, target)
                    : std::rename(path_.c_str(), target.c_str()) == 0)) {
      error = errorText(errno);
      return false;
    }
    tempSet = 0;
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  struct sigaction old_[std::size(kCleanupSignals)]{};
  bool installed_[std::size(kCleanupSignals)] = {};
};

// The part of `path` up to and including its last slash ("" for a bare name).
std::string directoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows `path`, which does not exist, through symbolic links to the name
// they finally stand for: where a dangling link's file is to be made.
bool resolveLinks(std::string& path, std::string& error) {
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;  // the new name, or a missing folder mkstemp reports
      error = errorText(errno);
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    if (links == kMaxLinks) {
      error = errorText(ELOOP);
      return false;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0 || n == static_cast<ssize_t>(sizeof target)) {
      error = errorText(n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    std::string next = n > 0 && target[0] == '/' ? std::string() : directoryPart(path);
    next.append(target, static_cast<std::size_t>(n));
    path = std::move(next);
  }
}

// The mkstemp pattern for a temporary file beside `path`: "." + its name +
// ".XXXXXX", the name cut short where that would not fit the directory's
// limit on names (cut between characters of UTF-8, never inside one).
std::string tempPattern(const std::string& path) {
  const std::string dir = directoryPart(path);
  std::string name = path.substr(dir.size());
  const long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
  const std::size_t room = nameMax > 8 ? nameMax - 8 : 0;  // "." and ".XXXXXX"
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return dir + "." + name + ".XXXXXX";
}

// Writes straight to an open descriptor, closing it afterwards when `close`.
bool writeThrough(int fd, bool close, const std::function<bool(int fd, std::string& error)>& write,
                  std::string& error) {
  bool ok = false;
  try {
    ok = write(fd, error);
  } catch (...) {
    if (close) ::close(fd);
    throw;
  }
  if (close && ::close(fd) != 0 && ok) {
    error = errorText(errno);
    ok = false;
  }
  return ok;
}

// How long each wait for a FIFO's reader or a full pipe lasts before
// keepWaiting is asked again.
constexpr int kWaitStepMs = 100;

bool fail(std::string& error, int code) {
  error = errorText(code);
  return false;
}

// Opens a FIFO or device for writing without waiting in the kernel for a
// reader: a FIFO nobody reads yet is tried again each step while
// keepWaiting allows. Blocking from then on, as the hand-over waits by
// poll and writes no more than the pipe has room for.
int openWaiting(const std::string& path, const std::function<bool()>& keepWaiting,
                std::string& error) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) {
      error = errorText(errno);
      return -1;
    }
    if (!keepWaiting()) {
      error = errorText(ECANCELED);
      return -1;
    }
    ::poll(nullptr, 0, kWaitStepMs);
  }
}

// Hands the bytes of `from`, a memory file, to `to`, a step at a time: a
// write is tried only when poll says it will not block (a pipe's room is
// at least PIPE_BUF bytes then), and keepWaiting is asked between steps.
bool handOver(int from, int to, const std::function<bool()>& keepWaiting, std::string& error) {
  char buffer[PIPE_BUF];
  off_t at = 0;
  for (;;) {
    const ssize_t got = ::pread(from, buffer, sizeof buffer, at);
    if (got < 0) return fail(error, errno);
    if (got == 0) return true;
    ssize_t done = 0;
    while (done < got) {
      pollfd ready{to, POLLOUT, 0};
      const int n = ::poll(&ready, 1, kWaitStepMs);
      if (n < 0 && errno != EINTR) return fail(error, errno);
      if (n <= 0) {
        if (!keepWaiting()) return fail(error, ECANCELED);
        continue;
      }
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return fail(error, put < 0 ? errno : EIO);
      done += put;
    }
    at += got;
  }
}

// Writes into memory, then hands the result to `fd` (or to `path` opened
// once a reader is there, when fd is negative).
bool writeByHandOver(const std::string& path, int fd,
                     const std::function<bool(int fd, std::string& error)>& write,
                     std::string& error, const std::function<bool()>& keepWaiting) {
  const OwnedDescriptor memory(::memfd_create("replaced-file", MFD_CLOEXEC));
  if (memory.fd < 0) return fail(error, errno);
  if (!write(memory.fd, error)) return false;
  if (fd >= 0) return handOver(memory.fd, fd, keepWaiting, error);
  OwnedDescriptor target(openWaiting(path, keepWaiting, error));
  if (target.fd < 0) return false;
  if (!handOver(memory.fd, target.fd, keepWaiting, error)) return false;
  return ::close(target.release()) == 0 || fail(error, errno);
}

using Write = std::function<bool(int fd, std::string& error)>;

// Writes the copy through a temporary file beside `target` of mode `mode`
// (owned by `owner` where the process may give it), synced, then renamed
// to `target`: over it, or with `noReplace` only while nothing is there.
bool writeAndRename(const std::string& target, mode_t mode, const struct stat* owner,
                    bool noReplace, const Write& write, std::string& error) {
  TempFile temp(tempPattern(target));
  if (temp.fd() < 0) return fail(error, errno);
  // Keeping the owner works for root or for a group the user is in; where
  // it does not, the file becomes the user's, as any new file would.
  if (owner != nullptr && ::fchown(temp.fd(), owner->st_uid, owner->st_gid) != 0) {
    // not allowed: the file stays the user's
  }
  bool ok = ::fchmod(temp.fd(), mode) == 0 || fail(error, errno);
  ok = ok && write(temp.fd(), error);
  ok = ok && (::fsync(temp.fd()) == 0 || fail(error, errno));
  std::string closeError;
  if (!temp.close(closeError) && ok) {
    error = closeError;
    ok = false;
  }
  return ok && temp.commit(target, noReplace, error);
}

// A name the writer chose: never followed, never written into. Only a
// regular file of this user's is replaced, by a rename over the name
// itself; a new name is made only while nothing is there.
bool replaceChosen(const std::string& path, mode_t mode, const Write& write, std::string& error) {
  struct stat st {};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail(error, errno);
  if (exists && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
    error = kNotOwnFile;
    return false;
  }
  return writeAndRename(path, mode, nullptr, !exists, write, error);
}

// Whether a user's name that is a symbolic link may be written through:
// only to a file of the user's own, or, dangling, when the link is theirs.
bool linkMayBeFollowed(const std::string& path, std::string& error) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  const uid_t owner = exists ? target.st_uid : link.st_uid;
  if (owner == ::geteuid() || (exists && !S_ISREG(target.st_mode))) return true;
  error = kOtherUsersLink;
  return false;
}

// The whole of replaceFile, with `keepWaiting` set for replaceFileWaiting
// and `rules` for replaceCopy.
bool replace(const std::string& path, const Write& write, std::string& error,
             const std::function<bool()>* keepWaiting, const CopyRules* rules) {
  const std::optional<int> own = ownDescriptor(path);
  if (own) {
    if (keepWaiting != nullptr) return writeByHandOver(path, *own, write, error, *keepWaiting);
    return writeThrough(*own, false, write, error);
  }
  if (rules != nullptr && rules->chosen) return replaceChosen(path, rules->mode, write, error);
  if (rules != nullptr && !linkMayBeFollowed(path, error)) return false;

  // The kernel follows the links to what exists, /proc's links to pipes and
  // sockets too; only a name still to be made is followed by hand.
  std::string target = path;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail(error, errno);
  if ((exists && S_ISDIR(st.st_mode)) || (!exists && path.ends_with('/'))) {
    return fail(error, EISDIR);
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A FIFO or a device takes the bytes as they come and stays what it is.
    if (keepWaiting != nullptr) return writeByHandOver(path, -1, write, error, *keepWaiting);
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(error, errno);
    return writeThrough(fd, true, write, error);
  }
  if (exists) {
    // The file's own name, every link resolved, for the temporary file to
    // be made beside it and renamed over it.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return fail(error, errno);
    target = real;
    std::free(real);
  } else if (!resolveLinks(target, error)) {
    return false;
  }
  // An existing file keeps its mode; a new one gets the mode asked for.
  const mode_t mode = exists             ? st.st_mode & 07777
                      : rules != nullptr ? rules->mode
                                         : 0666 & ~currentUmask();
  return writeAndRename(target, mode, exists ? &st : nullptr, false, write, error);
}

}  // namespace

bool replaceFile(const std::string& path,
                 const std::function<bool(int fd, std::string& error)>& write, std::string& error) {
  return replace(path, write, error, nullptr, nullptr);
}

bool replaceFileWaiting(const std::string& path,
                        const std::function<bool(int fd, std::string& error)>& write,
                        std::string& error, const std::function<bool()>& keepWaiting) {
  return replace(path, write, error, &keepWaiting, nullptr);
}

bool replaceCopy(const std::string& path, const CopyRules& rules, const Write& write,
                 std::string& error, const std::function<bool()>& keepWaiting) {
  return replace(path, write, error, keepWaiting ? &keepWaiting : nullptr, &rules);
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

mode_t copyMode(std::optional<mode_t> inputMode, mode_t umask) {
  return (inputMode ? *inputMode : 0666) & 0666 & ~umask;
}

void endWhenOutOfMemory(const char* tool) {
  toolName = tool;
  std::set_new_handler(outOfMemory);
}

}  // namespace malvix::files
