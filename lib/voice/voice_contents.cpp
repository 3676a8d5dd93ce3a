#include "lib/voice/voice_contents.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "lib/voice/file_kind.hpp"

namespace malvix::voice {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

// Reads up to `count` bytes at `at`; the count read, or -1 with errno set.
ssize_t readAt(int fd, uint8_t* into, std::size_t count, off_t at) {
  for (;;) {
    const ssize_t n = ::pread(fd, into, count, at);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// The bytes [from, end) of the regular file `fd` whose samples are counted
// into `ones`, the data only: where the file system knows its holes they
// are skipped. False with `code` set when a read fails.
bool countOnesOfFile(int fd, off_t from, off_t end, uint64_t& ones, int& code) {
  std::vector<uint8_t> block(kBlock);
  for (off_t at = from; at < end;) {
    off_t data = ::lseek(fd, at, SEEK_DATA);
    off_t hole = end;
    if (data < 0) {
      if (errno == ENXIO) return true;  // a hole to the end
      data = at;                        // no holes known here: all of it is data
    } else {
      hole = ::lseek(fd, data, SEEK_HOLE);
      if (hole < 0 || hole > end) hole = end;
    }
    for (off_t p = data; p < hole;) {
      const auto want = static_cast<std::size_t>(std::min<off_t>(hole - p, kBlock));
      const ssize_t n = readAt(fd, block.data(), want, p);
      if (n < 0) {
        code = errno;
        return false;
      }
      if (n == 0) return true;  // the file got shorter
      ones += onesIn(std::span(block).first(static_cast<std::size_t>(n)));
      p += n;
    }
    at = hole;
  }
  return true;
}

// Reads the stream `fd` to its end.
bool readStream(int fd, bool countOnes, VoiceContents& c, int& code) {
  std::vector<uint8_t> block(kBlock);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      code = errno;
      return false;
    }
    if (n == 0) return true;
    const auto got = std::span(block).first(static_cast<std::size_t>(n));
    if (c.head.size() < kKindHeadBytes) {
      const auto take = got.first(std::min(got.size(), kKindHeadBytes - c.head.size()));
      c.head.insert(c.head.end(), take.begin(), take.end());
    }
    if (countOnes) c.ones += onesIn(got);
    c.bytes += got.size();
  }
}

}  // namespace

uint64_t onesIn(std::span<const uint8_t> bytes) {
  uint64_t ones = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    ones += static_cast<uint64_t>(std::popcount(word));
  }
  for (; i < bytes.size(); ++i) ones += static_cast<uint64_t>(std::popcount(bytes[i]));
  return ones;
}

bool readVoiceContents(int fd, bool countOnes, VoiceContents& c, int& code) {
  struct stat st {};
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  // A regular file that says it is empty may not be (/proc's files): read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 || at < 0) {
    return readStream(fd, countOnes, c, code);
  }
  const off_t end = std::max(st.st_size, at);
  c.bytes = static_cast<uint64_t>(end - at);
  c.head.resize(std::min<uint64_t>(kKindHeadBytes, c.bytes));
  const ssize_t n = readAt(fd, c.head.data(), c.head.size(), at);
  if (n < 0) {
    code = errno;
    return false;
  }
  c.head.resize(static_cast<std::size_t>(n));
  const bool counted = !countOnes || countOnesOfFile(fd, at, end, c.ones, code);
  ::lseek(fd, end, SEEK_SET);
  return counted;
}

}  // namespace malvix::voice
