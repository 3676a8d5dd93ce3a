/*
 * Maps a path to one of this process's own open descriptors. The standard names are matched
 * directly, and the /dev/fd and /proc forms are matched by prefix and parsed for the number. The
 * result counts only if fcntl finds that descriptor open.
 */
#include "lib/files/own_descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace malvix::files {

std::optional<int> ownDescriptor(const std::string& path) {
  int fd = -1;
  if (path == "-" || path == "/dev/stdout") {
    fd = STDOUT_FILENO;
  } else if (path == "/dev/stderr") {
    fd = STDERR_FILENO;
  } else {
    // The /proc/PID/fd/ form is recognised only with this process's own PID.
    const std::string pid = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"), pid}) {
      if (!path.starts_with(folder)) continue;
      const std::string number = path.substr(folder.size());
      // At most 9 digits keeps stoi within int: 999999999 is below 2147483647.
      if (number.empty() || number.size() > 9 ||
          number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
      }
      fd = std::stoi(number);
    }
  }
  // F_GETFD fails on a descriptor that is not open, so a closed one gives nullopt.
  if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) return std::nullopt;
  return fd;
}

}  // namespace malvix::files
