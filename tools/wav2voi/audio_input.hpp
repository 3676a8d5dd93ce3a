// Opening wav2voi's input for libsndfile: a file by its name, or standard
// input for "-".
#pragma once

#include <sndfile.h>

#include <string>

namespace malvix::voi {

// Opens `path` for reading with libsndfile, "-" standard input. libsndfile
// reads most formats from a pipe as they come, but not FLAC (its decoder
// goes back to the stream's start); a FLAC stream on a pipe is therefore
// first copied to a temporary file, removed at once, which is read
// instead. Null, with `error` set, when the input cannot be opened.
SNDFILE* open_audio(const std::string& path, SF_INFO& info, std::string& error);

}  // namespace malvix::voi
