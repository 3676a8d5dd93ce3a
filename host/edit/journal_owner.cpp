/*
 * Lets one run at a time claim a journal through an owner file beside it, held with flock.
 * ownJournal creates and locks that file, writes the owner text and returns a JournalLock that
 * removes the file and closes it on release. ownerNow only reads who wrote the file and whether a
 * lock is still held on it.
 */
#include "host/edit/journal_owner.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>

#include "host/edit/journal_store.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/owned_descriptor.hpp"
#include "lib/files/write_all.hpp"

namespace host {
namespace {

using malvix::files::errorText;
using malvix::files::OwnedDescriptor;

std::string userName() {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  // Uses the reentrant lookup with a local buffer; a uid with no passwd entry falls back to its
  // number, for example "uid 1000".
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(::geteuid());
}

std::string hostName() {
  std::array<char, 256> name{};
  // One byte is held back so the zeroed array stays terminated even if the name fills the rest.
  if (::gethostname(name.data(), name.size() - 1) != 0) return "?";
  return name.data();
}

std::optional<JournalOwner> readOwner(int fd) {
  std::array<char, 1024> text{};
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  if (n <= 0) return std::nullopt;
  return parseOwner(std::string_view(text.data(), static_cast<std::size_t>(n)));
}

// Whether `fd` is still the file at `path`: a run that ended may have
// removed it between our open and our lock.
bool stillThere(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

const JournalOwner& thisRun() {
  static const JournalOwner owner{::getpid(), hostName(), userName(), std::time(nullptr)};
  return owner;
}

JournalLock::JournalLock(std::string folder, std::string journal, int fd)
    : folder_(std::move(folder)), journal_(std::move(journal)), fd_(fd) {}

JournalLock::~JournalLock() {
  release();
}

void JournalLock::release() {
  // fd_ < 0 marks a lock already released, so the destructor does nothing after an explicit
  // release(). The owner file is unlinked while the lock is still held; a run that opened it in
  // the meantime finds it gone through stillThere and tries again.
  if (fd_ < 0) return;
  ::unlink((folder_ + "/" + ownerName(journal_)).c_str());
  ::close(fd_);
  fd_ = -1;
}

OwnAttempt ownJournal(const std::string& folder, const std::string& journal,
                      const JournalOwner& owner) {
  const std::string path = folder + "/" + ownerName(journal);
  OwnAttempt attempt;
  for (int tries = 0; tries < 8; ++tries) {
    OwnedDescriptor fd(openOwnRegularFile(path, O_RDWR | O_CREAT));
    if (fd.fd < 0) {
      attempt.notOurs = errno == EPERM || errno == ELOOP;
      attempt.error =
          path + ": " +
          (attempt.notOurs ? "not a file of the user's own, left alone" : errorText(errno));
      return attempt;
    }
    if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        attempt.error = path + ": " + errorText(errno);
        return attempt;
      }
      attempt.liveOwner = readOwner(fd.fd);
      // A locked file whose owner text cannot be read still reports a live owner, as an empty
      // JournalOwner, so the journal is seen as taken.
      if (!attempt.liveOwner) attempt.liveOwner = JournalOwner{};
      return attempt;
    }
    // The file was unlinked by a releasing run between our open and our lock, so this locked
    // descriptor names a removed file; it is dropped and the open retried, up to 8 tries.
    if (!stillThere(fd.fd, path)) continue;
    const std::string text = ownerText(owner);
    std::string error;
    // Truncating first means a shorter owner text leaves none of the previous owner's bytes
    // behind.
    if (::ftruncate(fd.fd, 0) != 0 ||
        !malvix::files::writeAll(
            fd.fd, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error)) {
      attempt.error = path + ": " + (error.empty() ? errorText(errno) : error);
      return attempt;
    }
    attempt.lock = std::make_unique<JournalLock>(folder, journal, fd.release());
    return attempt;
  }
  attempt.error = path + ": removed again and again while it was being locked";
  return attempt;
}

OwnerNow ownerNow(const std::string& folder, const std::string& journal) {
  const OwnedDescriptor fd(openOwnRegularFile(folder + "/" + ownerName(journal), O_RDONLY));
  if (fd.fd < 0) return {};
  OwnerNow now{readOwner(fd.fd), false};
  // When a shared non-blocking lock would block, some run holds the exclusive one. When the shared
  // lock succeeds, no run holds it, and the lock is dropped at once.
  if (::flock(fd.fd, LOCK_SH | LOCK_NB) != 0) {
    now.running = errno == EWOULDBLOCK;
  } else {
    ::flock(fd.fd, LOCK_UN);
  }
  return now;
}

}  // namespace host
