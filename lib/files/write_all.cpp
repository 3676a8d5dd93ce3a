/*
 * Writes a span to a descriptor in a loop, resuming after partial writes and retrying writes that
 * a signal interrupted.
 */
#include "lib/files/write_all.hpp"

#include <unistd.h>

#include <cerrno>

#include "lib/files/error_text.hpp"

namespace malvix::files {

bool writeAll(int fd, std::span<const std::uint8_t> data, std::string& error) {
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes would never advance `written`, so it is reported as EIO.
    if (n <= 0) {
      error = errorText(n < 0 ? errno : EIO);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace malvix::files
