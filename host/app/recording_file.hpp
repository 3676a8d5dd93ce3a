// The recording a user names on the command line, made ready for the
// virtual PC to present as C:ZAR.VOI: a regular file is presented where it
// is; standard input ("-") and a pipe are read to their end into memory
// first (the program reads its file twice, and a pipe cannot be read
// again); an audio file (WAV, FLAC, ...) is converted into a voice file in
// memory with wav2voi's default encoding, unless it is one Malvix saved,
// carrying its voice bits (lib/render/voice_chunk.hpp): then those bits are
// taken as they are, so that saving again loses nothing. The named file is
// only read.
#pragma once

#include <optional>
#include <string>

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
};

// Makes `name` ready; on failure nullopt, with `error` one line naming the
// file and the cause.
std::optional<Recording> openRecording(const std::string& name, std::string& error);

}  // namespace host
