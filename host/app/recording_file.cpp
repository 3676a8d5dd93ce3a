#include "host/app/recording_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "host/app/audio_conversion.hpp"
#include "lib/cli/progress.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/owned_descriptor.hpp"
#include "lib/files/shown_name.hpp"
#include "lib/files/spool.hpp"
#include "lib/files/temporary_folder.hpp"
#include "lib/files/unnamed_file.hpp"
#include "lib/files/write_all.hpp"
#include "lib/voice/file_kind.hpp"

namespace host {
namespace {

namespace files = malvix::files;
using malvix::cli::Progress;

std::string failed(const std::string& name, const std::string& why) {
  return files::shownName(name) + ": " + why;
}

std::string procPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// What a failed step of reading a stream says, in the user's words.
std::string whyNotKept(const files::SpoolFailure& failure, bool inMemory) {
  const char* what = failure.step == files::SpoolStep::kRead ? "cannot be read"
                     : inMemory                              ? "cannot be kept in memory"
                                                             : "cannot be kept in a temporary file";
  return std::string(what) + " (" + files::errorText(failure.code) + ")";
}

// What is read of a stream: where its kept bytes are and how long it was.
struct StreamRead {
  int fd = -1;
  uint64_t bytes = 0;
};

// Reads the stream `from` to its end, keeping what streamKeeping says of
// it: a voice file's first `mostKept` bytes in memory, all of an audio
// stream in a temporary file. -1 with `error` set when a step fails.
StreamRead readStream(int from, const std::string& name, const Reading& reading,
                      std::string& error) {
  files::SpoolFailure failure;
  const auto head = files::readHeadOfStream(from, malvix::voice::kKindHeadBytes, failure);
  if (!head) {
    error = whyNotKept(failure, true);
    return {};
  }
  const StreamKeeping keeping =
      streamKeeping(malvix::voice::audioFormatOf(*head).has_value(), reading.mostKept);
  files::OwnedDescriptor kept{
      keeping.inMemory ? ::memfd_create("malvix-recording", MFD_CLOEXEC)
                       : files::openUnnamedFile(files::temporaryFolder(), "malvix-audio")};
  if (kept.fd < 0) {
    error = whyNotKept({files::SpoolStep::kMake, errno}, keeping.inMemory);
    return {};
  }
  const auto headKept = std::min<uint64_t>(head->size(), keeping.bytes);
  std::string why;
  if (!files::writeAll(kept.fd, std::span(*head).first(static_cast<std::size_t>(headKept)), why)) {
    error = std::string(keeping.inMemory ? "cannot be kept in memory ("
                                         : "cannot be kept in a temporary file (") +
            why + ")";
    return {};
  }
  const std::string label = "malvix: reading " + name;
  const auto rest =
      files::keepHeadOfStream(from, kept.fd, keeping.bytes - headKept, failure, [&](uint64_t read) {
        if (reading.progress != nullptr && reading.progress->due()) {
          reading.progress->show(Progress::text(label, head->size() + read, std::nullopt));
        }
      });
  if (!rest) {
    if (reading.progress != nullptr) reading.progress->clear();
    error = whyNotKept(failure, keeping.inMemory);
    return {};
  }
  // All read: the line ends with the whole amount.
  if (reading.progress != nullptr) {
    reading.progress->endWith(Progress::text(label, head->size() + *rest, std::nullopt));
  }
  return {kept.release(), head->size() + *rest};
}

// Opens `name` ("-" standard input): a named FIFO as `cat` opens it,
// waiting for its writer; anything else without waiting (a device may
// never answer). -1 with `error` set.
int openNamed(const std::string& name, std::string& error) {
  struct stat named {};
  const bool fifo = name != "-" && ::stat(name.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
  const int fd = name == "-" ? ::dup(STDIN_FILENO)
                             : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | (fifo ? 0 : O_NONBLOCK));
  if (fd < 0) error = failed(name, files::errorText(errno));
  return fd;
}

// Where the program reads the file open as `fd`, described by `st`: a
// regular file where it is; what is kept of a stream, then open on
// `stream`. False, with `error` set, for anything else or a stream that
// cannot be kept.
bool locate(const std::string& name, int fd, const struct stat& st, const Reading& reading,
            Recording& recording, files::OwnedDescriptor& stream, std::string& error) {
  if (S_ISDIR(st.st_mode)) {
    error = failed(name, "is a folder, not a file");
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    char* real = ::realpath(name == "-" ? procPath(fd).c_str() : name.c_str(), nullptr);
    recording.hostPath = real != nullptr ? real : name;
    std::free(real);
    recording.voiceBytes = static_cast<uint64_t>(st.st_size);
    return true;
  }
  if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) {
    error = failed(name, "is not a regular file (a device); copy it into a file first");
    return false;
  }
  // Reads wait for the writer from here on.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string why;
  const StreamRead read = readStream(fd, name == "-" ? "standard input" : name, reading, why);
  if (read.fd < 0) {
    error = failed(name, why);
    return false;
  }
  stream.fd = read.fd;
  recording.hostPath = procPath(read.fd);
  recording.voiceBytes = read.bytes;
  return true;
}

// The audio file of `format` open as `readable` made into voice in memory:
// for audio Malvix saved, the voice bits it carries, exactly as they were;
// other audio encoded as wav2voi encodes it by default. False, with
// `error` set, when it cannot be converted.
bool convert(const std::string& name, int readable, const std::string& format,
             const Reading& reading, Recording& recording, std::string& error) {
  std::optional<ConvertedAudio> converted = keepVoiceBits(readable, reading.mostKept);
  if (!converted) {
    converted = encodeAudio(recording.hostPath, name == "-" ? "standard input" : name,
                            reading.mostKept, reading.progress, error);
  }
  if (!converted) {
    error = failed(name, "is " + format + " that cannot be converted (" + error + ")");
    return false;
  }
  recording.memoryFd = converted->fd;
  recording.hostPath = procPath(converted->fd);
  recording.convertedFrom = format;
  recording.keptVoiceBits = converted->keptVoiceBits;
  recording.voiceBytes = converted->voiceBytes;
  recording.audioMilliseconds = converted->audioMilliseconds;
  return true;
}

}  // namespace

std::optional<Recording> openRecording(const std::string& name, std::string& error,
                                       const Reading& reading) {
  const files::OwnedDescriptor file{openNamed(name, error)};
  if (file.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) {
    error = failed(name, files::errorText(errno));
    return std::nullopt;
  }
  Recording recording;
  // What is read from here on: the file itself, or what was kept of a
  // stream.
  files::OwnedDescriptor stream;
  if (!locate(name, file.fd, st, reading, recording, stream, error)) return std::nullopt;
  const int readable = stream.fd >= 0 ? stream.fd : file.fd;
  const auto format = malvix::voice::audioFormatOf(malvix::voice::headOfFile(readable));
  if (!format) {
    recording.memoryFd = stream.release();
    return recording;
  }
  if (!convert(name, readable, *format, reading, recording, error)) return std::nullopt;
  return recording;
}

}  // namespace host
