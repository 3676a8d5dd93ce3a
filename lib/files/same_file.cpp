#include "lib/files/same_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace malvix::files {
namespace {

bool statOf(const std::string& name, int standardFd, struct stat& st) {
  if (name == "-") return fstat(standardFd, &st) == 0;
  return stat(name.c_str(), &st) == 0;
}

}  // namespace

bool sameFile(const std::string& output, const std::string& input) {
  struct stat out {};
  struct stat in {};
  if (!statOf(output, STDOUT_FILENO, out) || !statOf(input, STDIN_FILENO, in)) return false;
  // Pipes, terminals and devices are written through, never replaced: only
  // a regular file can be written over.
  return S_ISREG(out.st_mode) && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

}  // namespace malvix::files
