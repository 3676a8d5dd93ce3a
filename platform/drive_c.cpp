/*
 * Maps DOS paths onto a host directory. split uppercases a path, strips "C:", resolves "." and
 * "..", and checks each name is a short name. openForReading then walks the host tree one
 * directory descriptor at a time, finding each entry by a case-blind scan that skips host names
 * that are not short names. A one-name path matching a presented file opens that host file
 * instead. Once the final file is open, its real path must lie under the real root. whyNotOpened
 * repeats the walk to describe a failure in host terms.
 */
#include "platform/drive_c.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "platform/host_file.hpp"

namespace pc {
namespace {

bool isNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (std::isalnum(u)) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The entry of directory `dirFd` that DOS calls `dosName`.
std::optional<std::string> findEntry(int dirFd, const std::string& dosName) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
  // handed over and dirFd stays open for the caller's openat.
  const int dupFd = dup(dirFd);
  if (dupFd < 0) return std::nullopt;
  DIR* dir = fdopendir(dupFd);
  if (dir == nullptr) {
    ::close(dupFd);
    return std::nullopt;
  }
  std::optional<std::string> found;
  // Each directory stream is read by this one call alone.
  while (dirent* e = readdir(dir)) {  // NOLINT(concurrency-mt-unsafe)
    // The first match wins. When host entries differ only in case, such as a.txt and A.TXT,
    // whichever readdir returns first is used.
    if (DriveC::matches(e->d_name, dosName)) {
      found = std::string(e->d_name);
      break;
    }
  }
  closedir(dir);
  return found;
}

// The host path of the file open on descriptor `fd`, or nothing.
std::string descriptorPath(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  // The target is held one byte short of the buffer, and an unreadable link gives an empty path.
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return {};
  return std::string(target, static_cast<std::size_t>(n));
}

// Whether the file open on `fd` lies inside the directory `root`, once
// every link on the way is followed.
bool isInside(int fd, const std::string& root) {
  char* rootReal = realpath(root.c_str(), nullptr);
  const std::string rootPath = rootReal ? std::string(rootReal) : std::string();
  std::free(rootReal);
  const std::string filePath = descriptorPath(fd);
  // A root that cannot be resolved refuses every file.
  if (rootPath.empty()) return false;
  if (rootPath == "/") return !filePath.empty();
  // Compared with a trailing slash, so a root of /data does not accept /database/x. An empty file
  // path never matches.
  return filePath.compare(0, rootPath.size() + 1, rootPath + "/") == 0;
}

}  // namespace

bool DriveC::isShortName(std::string_view name) {
  // The name splits at its first dot, so "A.B.C" has extension "B.C", and the dot in it is not a
  // name character.
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  // For example, "README.TXT" passes, while "LONGFILENAME" (base of 12), ".PROFILE" (empty base)
  // and "FOO." (empty extension) fail.
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base) {
    if (!isNameChar(c)) return false;
  }
  for (char c : ext) {
    if (!isNameChar(c)) return false;
  }
  return true;
}

bool DriveC::matches(std::string_view hostName, std::string_view dosName) {
  // Only hostName is uppercased; dosName must already be in capitals.
  return isShortName(hostName) && upper(hostName) == dosName;
}

DosResult<DosPath> DriveC::split(std::string_view name) {
  std::string path = upper(name);
  // The whole path is uppercased first, so "c:" is accepted too, and "D:X" gives path not found.
  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] != 'C') return kErrPathNotFound;
    path.erase(0, 2);
  }
  DosPath parts;
  std::string part;
  // i runs one past the end so the last name is flushed. Empty names from doubled separators are
  // skipped. For example, "SUB/../ZAR.VOI" pushes SUB, pops it and leaves {"ZAR.VOI"}.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (part == "..") {
        if (parts.empty()) return kErrPathNotFound;  // above drive C's root
        parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part.push_back(path[i]);
    }
  }
  // "C:\" or an empty string leaves no name, and "..." survives the loop but fails isShortName.
  if (parts.empty()) return kErrFileNotFound;
  for (const auto& p : parts) {
    if (!isShortName(p)) return kErrFileNotFound;
  }
  return parts;
}

const DriveC::PresentedFile* DriveC::presentedAt(const DosPath& path) const {
  // Presented files stand only in the root, so only a one-name path can reach them.
  if (path.size() != 1) return nullptr;
  for (const PresentedFile& file : presented_) {
    if (file.dosName == path.front()) return &file;
  }
  return nullptr;
}

DosResult<int> DriveC::openForReading(const DosPath& path) const {
  if (path.empty()) return kErrFileNotFound;
  if (const PresentedFile* file = presentedAt(path)) {
    // Opened by the host path directly, with no check against the root.
    return openRegularFile(AT_FDCWD, file->hostPath.c_str());
  }
  int dirFd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return kErrPathNotFound;
  // Every name but the last must open as a directory; a regular file on the way gives path not
  // found.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const auto entry = findEntry(dirFd, path[i]);
    const int next =
        entry ? ::openat(dirFd, entry->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    ::close(dirFd);
    if (next < 0) return kErrPathNotFound;
    dirFd = next;
  }
  const auto entry = findEntry(dirFd, path.back());
  if (!entry) {
    ::close(dirFd);
    return kErrFileNotFound;
  }
  const auto fd = openRegularFile(dirFd, entry->c_str());
  ::close(dirFd);
  if (!fd.ok()) return fd;
  // Only inside drive C: a link that leads out of it is refused.
  if (!isInside(fd.value(), root_)) {
    ::close(fd.value());
    return kErrAccessDenied;
  }
  return fd;
}

std::string DriveC::whyNotOpened(const DosPath& path, DosError error) const {
  if (const PresentedFile* file = presentedAt(path)) {
    struct stat st {};
    if (::stat(file->hostPath.c_str(), &st) != 0) {
      return file->hostPath + " cannot be opened (" + std::generic_category().message(errno) + ")";
    }
    if (S_ISDIR(st.st_mode)) return file->hostPath + " is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return file->hostPath + " is not a regular file";
    return file->hostPath + " cannot be read";
  }
  char* real = ::realpath(root_.c_str(), nullptr);
  std::string host = real != nullptr ? real : root_;
  std::free(real);
  // The entries that exist, by their host names; from the first missing one
  // on, the DOS names.
  int dirFd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool rootThere = dirFd >= 0;
  // Captured at once, before findEntry and the calls after it can change errno.
  const int rootError = errno;
  std::size_t found = 0;
  // found counts the names seen. When a middle name is not a directory, its openat fails and the
  // walk stops after it, so the following name is reported missing.
  for (; found < path.size() && dirFd >= 0; ++found) {
    const auto entry = findEntry(dirFd, path[found]);
    if (!entry) break;
    host += "/" + *entry;
    const int next = found + 1 < path.size()
                         ? ::openat(dirFd, entry->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                         : -1;
    ::close(dirFd);
    dirFd = next;
  }
  if (dirFd >= 0) ::close(dirFd);
  // Empty when every name was found.
  const std::string missing = found < path.size() ? path[found] : std::string();
  switch (error) {
    case kErrFileNotFound:
      if (path.empty()) return "no file name was given";
      return "there is no file " + missing + " (in any case) in " + host;
    case kErrPathNotFound:
      if (!rootThere) {
        return "the folder " + host + " cannot be opened (" +
               std::generic_category().message(rootError) + ")";
      }
      return "there is no folder " + missing + " (in any case) in " + host;
    case kErrAccessDenied: {
      struct stat st {};
      // host is the deepest path that exists, and stat follows links there.
      if (::stat(host.c_str(), &st) != 0)
        return host + " cannot be opened (" + std::generic_category().message(errno) + ")";
      if (S_ISDIR(st.st_mode)) return host + " is a folder, not a file";
      if (!S_ISREG(st.st_mode)) return host + " is not a regular file";
      if (::access(host.c_str(), R_OK) != 0)
        return host + " cannot be read (" + std::generic_category().message(errno) + ")";
      // A readable regular file that still gave access denied is one isInside refused.
      return host + " leads out of drive C (" + root_ + ")";
    }
    case kErrTooManyOpenFiles:
      return "too many files are open";
    default:
      return host + " cannot be opened (DOS error " + std::to_string(static_cast<int>(error)) + ")";
  }
}

}  // namespace pc
