#include "host/app/recording_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "lib/audio/audio_reader.hpp"
#include "lib/encode/encode.hpp"
#include "lib/encode/encode_stream.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/spool.hpp"
#include "lib/files/write_all.hpp"
#include "lib/render/voice_chunk.hpp"
#include "lib/voice/file_kind.hpp"

namespace host {
namespace {

namespace audio = malvix::audio;
namespace encode = malvix::encode;
namespace files = malvix::files;

// Closes a descriptor at the end of a scope unless it is handed on.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

std::string failed(const std::string& name, const std::string& why) {
  return name + ": " + why;
}

// Copies `from` (a pipe) to its end into a new memory file; -1 with `error`
// set, in the user's words, when a read or write fails.
int copyToMemory(int from, std::string& error) {
  files::SpoolFailure failure;
  const auto spooled =
      files::spoolToEnd(from, files::SpoolPlace::kMemory, "malvix-recording", failure);
  if (spooled) return spooled->fd;
  const char* what =
      failure.step == files::SpoolStep::kRead ? "cannot be read" : "cannot be kept in memory";
  error = std::string(what) + " (" + files::errorText(failure.code) + ")";
  return -1;
}

// Converts the audio file `path` into a voice file in a new memory file,
// with wav2voi's default encoding, read and encoded a block at a time as
// wav2voi does; -1 with `error` set when it cannot be read or holds no
// audio.
int convertToMemory(const std::string& path, std::string& error) {
  Descriptor memory{::memfd_create("malvix-converted", MFD_CLOEXEC)};
  if (memory.fd < 0) {
    error = files::errorText(errno);
    return -1;
  }
  std::unique_ptr<encode::StreamEncoder> encoder;
  const auto opened = [&](const SF_INFO& info) {
    encoder = std::make_unique<encode::StreamEncoder>(static_cast<double>(info.samplerate),
                                                      info.channels, encode::EncodeOptions{});
  };
  const auto take = [&](std::span<const float> interleaved) { encoder->add(interleaved); };
  std::size_t frames = 0;
  try {
    if (!audio::readBlocks(path, frames, error, {}, opened, take)) return -1;
    encoder->finishInput();
    if (encoder->length() == 0) {
      error = "it holds no audio";
      return -1;
    }
    const bool written = encoder->encode([&](std::span<const std::uint8_t> data) {
      return files::writeAll(memory.fd, data, error);
    });
    if (!written) return -1;
  } catch (const std::exception& e) {
    error = e.what();
    return -1;
  }
  return memory.release();
}

// The voice bits a WAV or FLAC file Malvix wrote carries, in a new memory
// file; -1 when it carries none (or they cannot be kept: then it is
// converted as any other).
int keptBitsToMemory(int fd) {
  const std::optional<std::vector<std::uint8_t>> bits = malvix::render::voiceBitsOfFile(fd);
  if (!bits || bits->empty()) return -1;
  Descriptor memory{::memfd_create("malvix-voice-bits", MFD_CLOEXEC)};
  std::string error;
  if (memory.fd < 0 || !files::writeAll(memory.fd, *bits, error)) return -1;
  return memory.release();
}

}  // namespace

std::optional<Recording> openRecording(const std::string& name, std::string& error) {
  Recording recording;
  // A named FIFO is opened as `cat` opens it, waiting for its writer;
  // anything else without waiting (a device may never answer).
  struct stat named {};
  const bool fifo = name != "-" && ::stat(name.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
  Descriptor file{name == "-"
                      ? ::dup(STDIN_FILENO)
                      : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | (fifo ? 0 : O_NONBLOCK))};
  if (file.fd < 0) {
    error = failed(name, files::errorText(errno));
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) {
    error = failed(name, files::errorText(errno));
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    error = failed(name, "is a folder, not a file");
    return std::nullopt;
  }
  if (S_ISREG(st.st_mode)) {
    char* real = ::realpath(
        name == "-" ? ("/proc/self/fd/" + std::to_string(file.fd)).c_str() : name.c_str(), nullptr);
    recording.hostPath = real != nullptr ? real : name;
    std::free(real);
  } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    // Reads wait for the writer from here on.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    std::string why;
    recording.memoryFd = copyToMemory(file.fd, why);
    if (recording.memoryFd < 0) {
      error = failed(name, why);
      return std::nullopt;
    }
    recording.hostPath = "/proc/self/fd/" + std::to_string(recording.memoryFd);
  } else {
    error = failed(name, "is not a regular file (a device); copy it into a file first");
    return std::nullopt;
  }

  const int readable = recording.memoryFd >= 0 ? recording.memoryFd : file.fd;
  const auto format = malvix::tools::audioFormatOf(malvix::tools::headOfFile(readable));
  if (!format) return recording;
  // Audio Malvix saved: the voice bits it carries, exactly as they were;
  // other audio encoded as wav2voi encodes it by default, into memory.
  const int kept = keptBitsToMemory(readable);
  const int converted = kept >= 0 ? kept : convertToMemory(recording.hostPath, error);
  if (recording.memoryFd >= 0) ::close(recording.memoryFd);
  if (converted < 0) {
    error = failed(name, "is " + *format + " that cannot be converted (" + error + ")");
    return std::nullopt;
  }
  recording.memoryFd = converted;
  recording.hostPath = "/proc/self/fd/" + std::to_string(converted);
  recording.convertedFrom = *format;
  recording.keptVoiceBits = kept >= 0;
  return recording;
}

}  // namespace host
