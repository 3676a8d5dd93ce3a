// Reading wav2voi's input with libsndfile, a block of frames at a time: a
// file by its name, or standard input for "-". The editor reads an audio
// file it is given the same way.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace malvix::audio {

// The most of a pipe's first bytes firstBytesOf looks at: a pipe holds at
// least a page, so its writer never waits for them to be read.
inline constexpr std::size_t kPipePeekBytes = 4096;

// Up to the first `count` bytes of the input `path` ("-" standard input),
// left to be read: a regular file's read where they are, a pipe's seen
// through tee(2) (at most kPipePeekBytes), waiting until they are there or
// its writer has gone. Fewer when the input is shorter; none for an empty
// one. Nullopt for anything else (a named FIFO, a device) or when it
// cannot be read.
std::optional<std::vector<uint8_t>> firstBytesOf(const std::string& path, std::size_t count);

// Opens `path` for reading with libsndfile, "-" standard input. libsndfile
// reads most formats from a pipe as they come, but not FLAC (its decoder
// goes back to the stream's start); a FLAC stream on a pipe is therefore
// first copied to a temporary file without a name, which is read
// instead. Null, with `error` set, when the input cannot be opened: a WAV
// header that gives no sample rate or channels is said so ("its header is
// damaged: it gives no sample rate"), anything else in libsndfile's words.
SNDFILE* openAudio(const std::string& path, SF_INFO& info, std::string& error);

// Closes a libsndfile handle.
struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// Told after each block how many frames have been read, with the file's
// description.
using BlockRead = std::function<void(std::size_t read, const SF_INFO& info)>;

// Reads `path` a block of frames at a time: `opened` is given the file's
// description once it is open, `take` each block of interleaved frames as
// it comes, `block` (may be empty) how far it has come. `frames` follows
// the input's length as far as it is known (the count the file claims,
// then the count read), for the message when memory runs out:
// std::bad_alloc or std::length_error leave this function with `frames`
// set. False with `error` set when the input cannot be opened or read.
bool readBlocks(const std::string& path, std::size_t& frames, std::string& error,
                const BlockRead& block, const std::function<void(const SF_INFO&)>& opened,
                const std::function<void(std::span<const float>)>& take);

}  // namespace malvix::audio
