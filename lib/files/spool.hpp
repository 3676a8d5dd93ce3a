// A stream (a pipe, standard input) copied to its end into a file that can
// be read again from its start, or opened by its descriptor's name
// (/proc/self/fd/N), as a stream cannot. The copy never has a name of its
// own, so nothing is left behind however the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace malvix::files {

// Where a spool keeps its copy.
enum class SpoolPlace {
  kMemory,            // a memory file (memfd) called `name`, /proc/self/fd/N by name
  kUnnamedTemporary,  // a file without a name in the temporary folder
};

// The step of spooling that failed, for each caller to word its own way.
enum class SpoolStep { kMake, kRead, kWrite, kRewind };

struct SpoolFailure {
  SpoolStep step = SpoolStep::kMake;
  int code = 0;  // errno's
};

// The copy: its descriptor (close-on-exec) at the file's start, for the
// caller to close.
struct Spooled {
  int fd = -1;
};

// Reads `from` (a stream) to its end: its first `keep` bytes written to
// `to`, the rest only counted, so that a stream of any length takes the
// same room. `read` (may be empty) is told how many bytes have been read
// after each read. The bytes read in all; nullopt with `failure` set (kRead
// or kWrite) when a read or a write fails.
std::optional<uint64_t> keepHeadOfStream(int from, int to, uint64_t keep, SpoolFailure& failure,
                                         const std::function<void(uint64_t)>& read = {});

// Up to `count` bytes of `from` (a stream), fewer when it ends first;
// nullopt with `failure` set (kRead) when a read fails.
std::optional<std::vector<uint8_t>> readHeadOfStream(int from, std::size_t count,
                                                     SpoolFailure& failure);

// Copies `from` to its end into a new file at `place`, `name` naming a
// memory file, or beginning the name a temporary file has for a moment where
// the file system makes no unnamed files. Empty, with `failure` set, when a
// step fails.
std::optional<Spooled> spoolToEnd(int from, SpoolPlace place, const std::string& name,
                                  SpoolFailure& failure);

}  // namespace malvix::files
