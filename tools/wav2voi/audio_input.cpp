#include "audio_input.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/common/file_kind.hpp"

namespace malvix::voi {

namespace {

std::string errorText(int code) {
  return std::generic_category().message(code);
}

// The first bytes waiting on the pipe `fd`, left there to be read: copied
// through a pipe of this process's own by tee(2), which does not consume
// them. Waits until `want` bytes are there or the writer has closed the
// pipe. False when `fd` is not a pipe (or a pipe cannot be made).
bool peekPipe(int fd, std::size_t want, std::vector<uint8_t>& head) {
  std::array<int, 2> own{};
  if (::pipe2(own.data(), O_CLOEXEC) != 0) return false;
  bool ok = false;
  for (;;) {
    const ssize_t n = ::tee(fd, own[1], want, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    // Read back what tee copied: the pipe's first bytes, from the start.
    head.assign(static_cast<std::size_t>(n), 0);
    std::size_t got = 0;
    while (got < head.size()) {
      const ssize_t r = ::read(own[0], head.data() + got, head.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    head.resize(got);
    // tee answers 0 only once the writer has gone and nothing is left; fewer
    // bytes than wanted are all the writer has written so far.
    if (n == 0 || head.size() >= want) {
      ok = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(own[0]);
  ::close(own[1]);
  return ok;
}

// Copies standard input to a temporary file, already removed: its
// descriptor at the file's start, or -1 with `error` set.
int spoolStandardInput(std::string& error) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before other threads start
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/wav2voi.XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot make a temporary file in " + name.substr(0, name.rfind('/')) + ": " +
            errorText(errno);
    return -1;
  }
  ::unlink(name.c_str());
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0) {
      error = errorText(errno);
      ::close(fd);
      return -1;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, block.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = "cannot copy to a temporary file: " + errorText(w < 0 ? errno : ENOSPC);
        ::close(fd);
        return -1;
      }
      done += w;
    }
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    error = errorText(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

SNDFILE* open_audio(const std::string& path, SF_INFO& info, std::string& error) {
  if (path != "-") {
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) error = sf_strerror(nullptr);
    return file;
  }
  int fd = STDIN_FILENO;
  bool own = false;
  std::vector<uint8_t> head;
  if (peekPipe(STDIN_FILENO, 4, head) && tools::audioFormatOf(head) == "FLAC audio") {
    fd = spoolStandardInput(error);
    if (fd < 0) return nullptr;
    own = true;
  }
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, own ? SF_TRUE : SF_FALSE);
  if (file == nullptr) {
    error = sf_strerror(nullptr);
    if (own) ::close(fd);
  }
  return file;
}

}  // namespace malvix::voi
