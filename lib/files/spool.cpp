#include "lib/files/spool.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "lib/files/temporary_folder.hpp"
#include "lib/files/unnamed_file.hpp"

namespace malvix::files {
namespace {

// A new file at `place`; its descriptor, or -1 with errno set.
int makeFile(SpoolPlace place, const std::string& name) {
  switch (place) {
    case SpoolPlace::kMemory:
      return ::memfd_create(name.c_str(), MFD_CLOEXEC);
    case SpoolPlace::kUnnamedTemporary:
      return openUnnamedFile(temporaryFolder(), name);
  }
  return -1;
}

// Copies `from` to its end into `to`; false with `failure` set.
bool copyToEnd(int from, int to, SpoolFailure& failure) {
  std::vector<std::uint8_t> block(1 << 16);
  for (;;) {
    const ssize_t n = ::read(from, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    if (n < 0) {
      failure = {SpoolStep::kRead, errno};
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, block.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A write that writes nothing finds no room.
        failure = {SpoolStep::kWrite, w < 0 ? errno : ENOSPC};
        return false;
      }
      done += w;
    }
  }
}

}  // namespace

std::optional<Spooled> spoolToEnd(int from, SpoolPlace place, const std::string& name,
                                  SpoolFailure& failure) {
  Spooled spooled;
  spooled.fd = makeFile(place, name);
  if (spooled.fd < 0) {
    failure = {SpoolStep::kMake, errno};
    return std::nullopt;
  }
  bool ok = copyToEnd(from, spooled.fd, failure);
  if (ok && ::lseek(spooled.fd, 0, SEEK_SET) != 0) {
    failure = {SpoolStep::kRewind, errno};
    ok = false;
  }
  if (ok) return spooled;
  ::close(spooled.fd);
  return std::nullopt;
}

}  // namespace malvix::files
