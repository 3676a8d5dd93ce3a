#include "lib/audio/audio_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "lib/audio/sample_rate.hpp"
#include "lib/audio/wav_header.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/spool.hpp"
#include "lib/files/temporary_folder.hpp"
#include "lib/voice/file_kind.hpp"

namespace malvix::audio {

namespace {

// Whether no one holds the pipe `fd` open for writing any more.
bool writerGone(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

// The first bytes waiting on the pipe `fd`, left there to be read: copied
// through a pipe of this process's own by tee(2), which does not consume
// them. Waits until `want` bytes are there or the writer has gone (then
// what it left is all there is). False when `fd` is not a pipe (or a pipe
// cannot be made).
bool peekPipe(int fd, std::size_t want, std::vector<uint8_t>& head) {
  std::array<int, 2> own{};
  if (::pipe2(own.data(), O_CLOEXEC) != 0) return false;
  bool ok = false;
  bool gone = false;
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
    // Fewer bytes than wanted are all the writer has written so far, or,
    // once it has gone (looked at before this last copy), all there is.
    if (n == 0 || head.size() >= want || gone) {
      ok = true;
      break;
    }
    gone = writerGone(fd);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(own[0]);
  ::close(own[1]);
  return ok;
}

// Why libsndfile could not open the input whose first bytes are `head`:
// a damaged WAV header said in the user's words, else libsndfile's own
// message.
std::string whyNotOpened(const std::optional<std::vector<uint8_t>>& head) {
  if (head) {
    if (const std::optional<WavHeader> wav = readWavHeader(*head)) {
      if (std::string damage = wavHeaderDamage(*wav); !damage.empty()) {
        return "its header is damaged: " + damage;
      }
    }
  }
  return sf_strerror(nullptr);
}

// Whether the header among the input's first bytes `head` gives a sample
// rate that cannot be converted; `error` says why.
bool rateRefused(const std::optional<std::vector<uint8_t>>& head, std::string& error) {
  if (head) error = headerSampleRateProblem(*head);
  return !error.empty();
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

std::optional<std::vector<uint8_t>> firstBytesOf(const std::string& path, std::size_t count) {
  std::vector<uint8_t> head;
  if (path == "-") {
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) {
      const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
      head.resize(count);
      const ssize_t n = ::pread(STDIN_FILENO, head.data(), count, at < 0 ? 0 : at);
      if (n < 0) return std::nullopt;
      head.resize(static_cast<std::size_t>(n));
      return head;
    }
    if (!S_ISFIFO(st.st_mode) || !peekPipe(STDIN_FILENO, std::min(count, kPipePeekBytes), head)) {
      return std::nullopt;
    }
    return head;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  head = voice::headOfFile(fd, count);
  ::close(fd);
  return head;
}

SNDFILE* openAudio(const std::string& path, SF_INFO& info, std::string& error) {
  if (path != "-") {
    const std::optional<std::vector<uint8_t>> head = firstBytesOf(path, kWavHeadBytes);
    if (rateRefused(head, error)) return nullptr;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) error = whyNotOpened(head);
    return file;
  }
  int fd = STDIN_FILENO;
  bool own = false;
  const std::optional<std::vector<uint8_t>> head = firstBytesOf(path, voice::kKindHeadBytes);
  if (rateRefused(head, error)) return nullptr;
  struct stat st {};
  const bool pipe = ::fstat(STDIN_FILENO, &st) == 0 && S_ISFIFO(st.st_mode);
  if (pipe && head && voice::audioFormatOf(*head) == "FLAC audio") {
    fd = spoolStandardInput(error);
    if (fd < 0) return nullptr;
    own = true;
  }
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, own ? SF_TRUE : SF_FALSE);
  if (file == nullptr) {
    error = whyNotOpened(head);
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
  // A format whose header is not read here has its rate judged as
  // libsndfile gives it.
  error = sampleRateProblem(info.samplerate);
  if (!error.empty()) return false;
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
