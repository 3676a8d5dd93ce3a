#include "lib/process/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace malvix::process {

namespace {

// Whether standard output was closed when the program started.
bool outputWasClosed = false;

}  // namespace

void openMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) outputWasClosed = true;
    // The lowest free number is `fd` itself, the lower ones being open.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

std::string whyStandardOutputTakesNoWrites() {
  if (outputWasClosed) return "standard output is closed";
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags == -1) return "standard output is closed";
  if ((flags & O_ACCMODE) == O_RDONLY) return "standard output is open only for reading";
  return {};
}

}  // namespace malvix::process
