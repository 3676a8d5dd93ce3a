// The recording a user names on the command line, made ready for the
// virtual PC to present as C:ZAR.VOI: a regular voice file is presented
// where it is; standard input ("-"), a pipe or a FIFO is read to its end,
// only its first bytes that the program can load kept in memory (the
// program reads its file twice, and a pipe cannot be read again); an audio
// file (WAV, FLAC, ...) is converted into a voice file in memory
// (host/app/audio_conversion.hpp), as far as the program can load it. The
// program sees no difference from the whole file (host/app/load_limit.hpp).
// The file's own length is kept for saying when only a part is loaded. The
// named file is only read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/app/load_limit.hpp"

namespace malvix::cli {
class Progress;
}

namespace host {

struct Recording {
  // The host path the DOS opens: the file itself, or /proc/self/fd/N of the
  // memory file holding what was read or converted.
  std::string hostPath;
  // That memory file, kept open for the life of the process; -1 for none.
  int memoryFd = -1;
  // The format an audio file was converted from ("WAV audio"); empty for a
  // voice file.
  std::string convertedFrom;
  // Whether the voice bits were those the audio file carries, not an
  // encoding of its sound.
  bool keptVoiceBits = false;
  // The whole file: its bytes of voice (a voice file's or stream's own
  // size, what all of an audio file makes), and an audio file's duration.
  uint64_t voiceBytes = 0;
  uint64_t audioMilliseconds = 0;
};

// How a recording is read.
struct Reading {
  // The most bytes of voice kept: those the program can load.
  uint64_t mostKept = kMostLoaded;
  // Where how far reading and converting are is shown; null: nowhere.
  malvix::cli::Progress* progress = nullptr;
};

// Makes `name` ready; on failure nullopt, with `error` one line naming the
// file and the cause.
std::optional<Recording> openRecording(const std::string& name, std::string& error,
                                       const Reading& reading = {});

}  // namespace host
