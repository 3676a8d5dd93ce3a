/*
 * Writes a file whole or not at all: a temporary file beside the target gets the usual
 * permissions, is filled by the caller's `write`, synced and closed, then renamed over the target.
 * Any failure removes the temporary file.
 */
#include "replace_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace malvix::voi {

bool replace_file(const std::string& path,
                  const std::function<bool(int fd, std::string& error)>& write,
                  std::string& error) {
  const std::filesystem::path target(path);
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = std::generic_category().message(errno);
    return false;
  }
  const auto failed = [&error](int code) {
    error = std::generic_category().message(code != 0 ? code : EIO);
    return false;
  };
  // The umask can only be read by setting it, so it is put back at once; the mask 022 turns 0666
  // into 0644.
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0 || failed(errno);
  ok = ok && write(fd, error);
  ok = ok && (fsync(fd) == 0 || failed(errno));
  // A failing close records its error only if nothing failed earlier, so the first error stays the
  // one reported.
  if (::close(fd) != 0 && ok) ok = failed(errno);
  ok = ok && (std::rename(temp.c_str(), path.c_str()) == 0 || failed(errno));
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace malvix::voi
