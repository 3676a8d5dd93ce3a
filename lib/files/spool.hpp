// A stream (a pipe, standard input) copied to its end into a file that can
// be read again from its start, or opened by its descriptor's name
// (/proc/self/fd/N), as a stream cannot. The copy never has a name of its
// own, so nothing is left behind however the process ends.
#pragma once

#include <optional>
#include <string>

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

// Copies `from` to its end into a new file at `place`, `name` naming a
// memory file, or beginning the name a temporary file has for a moment where
// the file system makes no unnamed files. Empty, with `failure` set, when a
// step fails.
std::optional<Spooled> spoolToEnd(int from, SpoolPlace place, const std::string& name,
                                  SpoolFailure& failure);

}  // namespace malvix::files
