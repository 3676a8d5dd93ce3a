/*
 * Applies the journal rules to the POSIX file system. It finds and makes the journal folder,
 * checking both that folder and its parent through the policy functions, and identifies an input
 * by path, size, head hash, modification time and inode. Journals are written through a temporary
 * file, fsync, rename and a folder fsync. Reading opens only the user's own regular files, never
 * through a link and never blocking. Listing judges entries by their own status, so a start can
 * find journals, read their inputs and settle a killed run's temporaries before choosing one.
 */
#include "host/edit/journal_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "lib/files/error_text.hpp"
#include "lib/files/owned_descriptor.hpp"
#include "lib/files/write_all.hpp"

namespace host {
namespace {

namespace fs = std::filesystem;
using malvix::files::errorText;
using malvix::files::OwnedDescriptor;

std::string pathIn(const std::string& folder, const std::string& name) {
  std::string path = folder;
  path += '/';
  path += name;
  return path;
}

// Syncs the folder, so that a rename or removal in it survives a crash.
void syncFolder(const std::string& folder) {
  // Open and fsync errors are ignored: the rename or unlink has already happened, and this only
  // makes it durable where possible.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Up to `limit` bytes of `fd` from its start; none past them or on an error.
std::optional<std::vector<uint8_t>> readUpTo(int fd, std::size_t limit, bool whole) {
  // Reads 64 KiB chunks, retrying after EINTR, and leaves errno set on failure for callers. A file
  // of exactly `limit` bytes comes back whole. One byte more gives none when `whole` is set, else
  // it is cut to `limit`.
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 65536> chunk{};
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    if (bytes.size() > limit) {
      if (whole) return std::nullopt;
      bytes.resize(limit);
      return bytes;
    }
  }
}

// The folder at `path`: itself when `follow` is false (a link is no
// folder), else what a link there names.
std::optional<JournalFolderFacts> folderFacts(const std::string& path, bool follow) {
  struct stat st {};
  // stat is used for the state folder, which may be a link, and lstat for the journal folder, so a
  // link there is not a directory. Callers report the failed call's errno.
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
  return JournalFolderFacts{S_ISDIR(st.st_mode), st.st_uid, st.st_mode & 07777U};
}

int64_t nanoseconds(const struct timespec& t) {
  // findJournal divides this back to whole seconds, while settleTemporaries compares the
  // nanosecond values directly.
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The modification time of folder/name, when it is a regular file.
std::optional<int64_t> writtenAt(const std::string& folder, const std::string& name) {
  struct stat st {};
  // lstat, so a link, FIFO or folder gives none.
  if (::lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return nanoseconds(st.st_mtim);
}

}  // namespace

// A relative XDG_STATE_HOME falls back to HOME through journalFolder.
std::optional<std::string> journalFolderOfEnvironment() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read at the start, before other threads start
  return journalFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

// The absolute path has links resolved with weakly_canonical. O_NONBLOCK lets a FIFO open return
// at once. A path failure reports ec's error, else errno from open or fstat.
std::optional<JournalInput> identifyInput(const std::string& path, std::string& error) {
  std::error_code ec;
  const fs::path absolute = fs::weakly_canonical(fs::absolute(path, ec), ec);
  // No wait for a FIFO's writer: a stream has no identity to keep.
  const OwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (ec || fd.fd < 0 || ::fstat(fd.fd, &st) != 0) {
    error = path + ": " + errorText(ec ? ec.value() : errno);
    return std::nullopt;
  }
  // Only the first kIdentityHead bytes are hashed, and a longer file is cut, not refused. Size,
  // modification time and inode come from the open descriptor's fstat.
  const auto head = readUpTo(fd.fd, kIdentityHead, false);
  if (!head) {
    error = path + ": " + errorText(errno);
    return std::nullopt;
  }
  return JournalInput{absolute.string(), static_cast<uint64_t>(st.st_size), fnv1a64(*head),
                      nanoseconds(st.st_mtim), static_cast<uint64_t>(st.st_ino)};
}

namespace {

// Makes `folder` 0700 unless it is there.
bool makeOne(const fs::path& folder, std::string& error) {
  // EEXIST counts as made whatever is there; the checks afterwards judge what it is.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = folder.string() + ": " + errorText(errno);
    return false;
  }
  return true;
}

// Whether the folder above the journal folder may hold it.
bool checkStateFolder(const std::string& parent, std::string& error) {
  // The user's ~/.local/state may be a link to another disk.
  const auto above = folderFacts(parent, true);
  if (!above) {
    error = parent + ": " + errorText(errno);
    return false;
  }
  if (const std::string why = stateFolderRefusal(*above, ::geteuid()); !why.empty()) {
    error = parent + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

// Makes each ancestor in turn, e.g. /, /home, /home/a and so on, each tolerating EEXIST. The
// journal folder itself is made only after its parent passes stateFolderRefusal, and then it is
// fully checked.
bool makeJournalFolder(const std::string& folder, std::string& error) {
  const fs::path parent = fs::path(folder).parent_path();
  fs::path made;
  for (const fs::path& part : parent) {
    made /= part;
    if (!makeOne(made, error)) return false;
  }
  // Nothing is made in a folder that is not the user's.
  return checkStateFolder(parent.string(), error) && makeOne(folder, error) &&
         checkJournalFolder(folder, error);
}

bool checkJournalFolder(const std::string& folder, std::string& error) {
  // The parent is checked first, so a right-looking journal folder inside a folder others can
  // write into is still refused.
  if (!checkStateFolder(fs::path(folder).parent_path().string(), error)) return false;
  const auto facts = folderFacts(folder, false);
  std::string why;
  if (!facts) {
    error = folder + ": " + errorText(errno);
    return false;
  }
  if (why = journalFolderRefusal(*facts, ::geteuid()); !why.empty()) {
    error = folder + ": " + why;
    return false;
  }
  return true;
}

int openOwnRegularFile(const std::string& path, int flags, unsigned mode) {
  // O_NOFOLLOW refuses a link as the last component and O_NONBLOCK keeps a FIFO open from waiting.
  // fstat then rejects anything not regular or not owned by the effective user, reporting EPERM.
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  // Reads wait for the disk as usual from here.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool writeJournalFile(const std::string& folder, const std::string& name,
                      std::span<const uint8_t> bytes, std::string& error) {
  // mkostemp replaces the six X's, giving a hidden name journalOfTemporary recognises. Keeping it
  // in the same folder lets rename replace the journal in one step.
  std::string temporary = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = folder + ": " + errorText(errno);
    return false;
  }
  bool ok = malvix::files::writeAll(fd, bytes, error);
  // Each step runs only if all earlier ones succeeded, so the first error is kept, and close
  // always runs. The data is synced before the rename, so the journal's name never points at
  // unwritten bytes.
  if (ok && ::fsync(fd) != 0) {
    error = errorText(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = errorText(errno);
    ok = false;
  }
  const std::string path = folder + "/" + name;
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errorText(errno);
    ok = false;
  }
  // On any failure the temporary is unlinked and the journal's path is prefixed to the error. On
  // success the folder is synced so the rename survives a crash.
  if (!ok) {
    ::unlink(temporary.c_str());
    error = path + ": " + error;
    return false;
  }
  syncFolder(folder);
  return true;
}

bool removeJournalFile(const std::string& folder, const std::string& name, std::string& error) {
  const std::string path = folder + "/" + name;
  // A missing file counts as removed, so removing twice succeeds.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = path + ": " + errorText(errno);
    return false;
  }
  syncFolder(folder);
  return true;
}

std::optional<Journal> readJournal(const std::string& path) {
  const OwnedDescriptor fd(openOwnRegularFile(path, O_RDONLY));
  if (fd.fd < 0) return std::nullopt;
  // The limit is the largest recording plus path plus fixed overhead. A longer file is refused
  // whole rather than cut before decodeJournal sees it.
  const auto bytes =
      readUpTo(fd.fd, kMaxJournalRecording + kMaxJournalPath + kJournalOverhead, true);
  if (!bytes) return std::nullopt;
  return decodeJournal(*bytes);
}

std::vector<std::string> regularFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be listed yields no names. Entries whose own status cannot be read are
  // skipped.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    // The entry itself, never what a link names.
    std::error_code unreadable;
    if (entry.symlink_status(unreadable).type() == fs::file_type::regular) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<FoundJournal> findJournal(const std::string& folder, const std::string& name) {
  const std::optional<int64_t> when = writtenAt(folder, name);
  if (!when) return std::nullopt;
  // Time is kept in whole seconds. A journal that cannot be read or decoded is still found, with
  // no input and zero recording bytes, so startDecision passes over it.
  FoundJournal f{name, std::nullopt, *when / 1000000000, 0};
  if (const auto journal = readJournal(pathIn(folder, name))) {
    f.input = journal->input;
    f.recordingBytes = static_cast<uint64_t>(journal->state.length());
  }
  return f;
}

std::vector<FoundJournal> findJournals(const std::string& folder) {
  std::vector<FoundJournal> found;
  for (const std::string& name : regularFilesIn(folder)) {
    if (!isJournalName(name)) continue;
    if (auto f = findJournal(folder, name)) found.push_back(std::move(*f));
  }
  return found;
}

void settleTemporaries(const std::string& folder, const std::string& name) {
  // Each temporary is read to see whether it is whole, then compared by nanosecond time with the
  // journal, which may be missing. A successful rename gives the journal that temporary's time; a
  // failed rename, or any other case, unlinks the temporary. Of several whole temporaries, the
  // newest therefore ends in place.
  for (const std::string& entry : regularFilesIn(folder)) {
    if (journalOfTemporary(entry) != name) continue;
    const std::string path = pathIn(folder, entry);
    const auto when = writtenAt(folder, entry);
    const bool whole = readJournal(path).has_value();
    if (when &&
        temporaryStep(whole, *when, writtenAt(folder, name)) == TemporaryStep::kPutInPlace) {
      if (::rename(path.c_str(), pathIn(folder, name).c_str()) == 0) continue;
    }
    ::unlink(path.c_str());
  }
  // Synced once, after all renames and removals.
  syncFolder(folder);
}

}  // namespace host
