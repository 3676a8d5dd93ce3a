// Writing a tool's output file so that it is either untouched or complete.
#pragma once

#include <functional>
#include <string>

namespace malvix::voi {

// Writes through a temporary file beside `path` (made with the usual
// permissions) and renames it into place once it is written and synced; on
// any failure the temporary file goes and `path` is as it was. `write` fills
// the open descriptor and returns false with `error` set when it fails; the
// first error is the one reported.
bool replace_file(const std::string& path,
                  const std::function<bool(int fd, std::string& error)>& write, std::string& error);

}  // namespace malvix::voi
