#include "lib/audio/audio_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "lib/files/error_text.hpp"
#include "lib/files/spool.hpp"
#include "lib/files/temporary_folder.hpp"
#include "lib/voice/file_kind.hpp"

namespace malvix::audio {

namespace {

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

// Copies standard input to a temporary file without a name: its
// descriptor at the file's start, or -1 with `error` set.
int spoolStandardInput(std::string& error) {
  files::SpoolFailure failure;
  const auto spooled =
      files::spoolToEnd(STDIN_FILENO, files::SpoolPlace::kUnnamedTemporary, "wav2voi", failure);
  if (spooled) return spooled->fd;
  switch (failure.step) {
    case files::SpoolStep::kMake:
      error = "cannot make a temporary file in " + files::temporaryFolder() + ": ";
      break;
    case files::SpoolStep::kWrite:
      error = "cannot copy to a temporary file: ";
      break;
    case files::SpoolStep::kRead:
    case files::SpoolStep::kRewind:
      error.clear();
      break;
  }
  error += files::errorText(failure.code);
  return -1;
}

}  // namespace

SNDFILE* openAudio(const std::string& path, SF_INFO& info, std::string& error) {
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

bool readBlocks(const std::string& path, std::size_t& frames, std::string& error,
                const BlockRead& block, const std::function<void(const SF_INFO&)>& opened,
                const std::function<void(std::span<const float>)>& take) {
  SF_INFO info{};
  const std::unique_ptr<SNDFILE, SndfileCloser> file(openAudio(path, info, error));
  if (file == nullptr) return false;
  if (info.channels <= 0 || info.samplerate <= 0) {
    error = "not a usable audio file";
    return false;
  }
  // Only a seekable file's count is taken at its word: libsndfile has held
  // it against the file's size, while from a pipe the header's claim is all
  // there is (a header may promise 4 GiB that never come).
  if (info.seekable != 0 && info.frames > 0 && info.frames < SF_COUNT_MAX) {
    frames = static_cast<std::size_t>(info.frames);
  }
  opened(info);
  constexpr sf_count_t kBlock = 4096;
  std::vector<float> framesRead(static_cast<std::size_t>(kBlock) *
                                static_cast<std::size_t>(info.channels));
  std::size_t read = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(file.get(), framesRead.data(), kBlock);
    if (got <= 0) break;
    const auto count = static_cast<std::size_t>(got);
    read += count;
    frames = std::max(frames, read);
    take(std::span(framesRead).first(count * static_cast<std::size_t>(info.channels)));
    if (block) block(read, info);
  }
  if (const int status = sf_error(file.get()); status != SF_ERR_NO_ERROR) {
    error = sf_error_number(status);
    return false;
  }
  return true;
}

}  // namespace malvix::audio
