/*
 * Opens a host file for DOS to read, accepting only regular files and mapping failures to DOS
 * errors.
 */
#include "platform/host_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

DosResult<int> openRegularFile(int dirFd, const char* path) {
  const int fd = ::openat(dirFd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kErrFileNotFound : kErrAccessDenied;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kErrAccessDenied;
  }
  ::fcntl(fd, F_SETFL, 0);
  return fd;
}

}  // namespace pc
