/*
 * Reads a stream into a new file, in memory or an unnamed temporary, so it can be read again from
 * its start, or keeps just the stream's first bytes. keepHeadOfStream reads 64 KiB blocks to the
 * end, writes only the first `keep` bytes and reports the running total. spoolToEnd uses it with
 * no limit, then rewinds the file. Each failure is recorded as the step it happened in plus errno.
 */
#include "lib/files/spool.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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
  // A place outside the listed enumerators makes no file.
  return -1;
}

// Writes all of `data` to `to`; false with `failure` set.
bool writeBlock(int to, const std::uint8_t* data, std::size_t size, SpoolFailure& failure) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t w = ::write(to, data + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write that writes nothing finds no room.
      failure = {SpoolStep::kWrite, w < 0 ? errno : ENOSPC};
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// One read of at most `size` bytes, again when interrupted: the bytes read
// (0 at the end), or -1 with `failure` set.
ssize_t readBlock(int from, std::uint8_t* data, std::size_t size, SpoolFailure& failure) {
  for (;;) {
    const ssize_t n = ::read(from, data, size);
    if (n < 0 && errno == EINTR) continue;
    // Only an error sets `failure`; 0 and positive counts return as read.
    if (n < 0) failure = {SpoolStep::kRead, errno};
    return n;
  }
}

}  // namespace

std::optional<uint64_t> keepHeadOfStream(int from, int to, uint64_t keep, SpoolFailure& failure,
                                         const std::function<void(uint64_t)>& read) {
  std::vector<std::uint8_t> block(1 << 16);
  uint64_t total = 0;
  for (;;) {
    const ssize_t n = readBlock(from, block.data(), block.size(), failure);
    if (n < 0) return std::nullopt;
    if (n == 0) return total;
    const auto got = static_cast<uint64_t>(n);
    // With keep 100000 and full 65536-byte reads, the first block is kept whole and the second
    // only to 34464 bytes. Later blocks are kept to 0 but are still read, so the total counts the
    // whole stream.
    const uint64_t kept = total < keep ? std::min(got, keep - total) : 0;
    if (kept > 0 && !writeBlock(to, block.data(), static_cast<std::size_t>(kept), failure)) {
      return std::nullopt;
    }
    total += got;
    // The callback gets the cumulative byte count after each block, including bytes not kept.
    if (read) read(total);
  }
}

std::optional<std::vector<uint8_t>> readHeadOfStream(int from, std::size_t count,
                                                     SpoolFailure& failure) {
  std::vector<uint8_t> head(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = readBlock(from, head.data() + got, count - got, failure);
    if (n < 0) return std::nullopt;
    // A stream that ends early gives a shorter head: asking 12 of a 5-byte stream returns 5 bytes.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);
  return head;
}

std::optional<Spooled> spoolToEnd(int from, SpoolPlace place, const std::string& name,
                                  SpoolFailure& failure) {
  Spooled spooled;
  spooled.fd = makeFile(place, name);
  if (spooled.fd < 0) {
    failure = {SpoolStep::kMake, errno};
    return std::nullopt;
  }
  // UINT64_MAX as the limit keeps every byte read.
  bool ok = keepHeadOfStream(from, spooled.fd, UINT64_MAX, failure).has_value();
  // Rewinding lets the caller read the spooled copy from its first byte.
  if (ok && ::lseek(spooled.fd, 0, SEEK_SET) != 0) {
    failure = {SpoolStep::kRewind, errno};
    ok = false;
  }
  if (ok) return spooled;
  ::close(spooled.fd);
  return std::nullopt;
}

}  // namespace malvix::files
