#include "lib/files/temporary_folder.hpp"

#include <cstdlib>

namespace malvix::files {

std::string temporaryFolder() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while a program runs
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

}  // namespace malvix::files
