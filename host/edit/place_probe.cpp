#include "host/edit/place_probe.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "lib/files/error_text.hpp"
#include "lib/files/own_descriptor.hpp"

namespace host {
namespace {

// The folder `wanted` is written in, as the system names it: every link
// resolved as far as the folder exists.
std::filesystem::path realFolderOf(const std::string& wanted) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(wanted, error);
  if (error) return std::filesystem::path(wanted).parent_path();
  const std::filesystem::path real = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute : real).parent_path();
}

}  // namespace

std::string dataFolder() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while Malvix runs
  return dataFolderOf(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

PlaceFacts placeFacts(const std::string& wanted, const std::vector<std::string>& packageFolders) {
  PlaceFacts facts;
  facts.wanted = wanted;
  const std::filesystem::path folder = realFolderOf(wanted);
  std::vector<std::string> packages;
  for (const std::string& package : packageFolders) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(package, error);
    packages.push_back(error ? package : real.string());
  }
  facts.packageFolder = isPackageFolder(folder.string(), packages);
  // access() answers for the user running Malvix, and tells a read-only
  // file system (EROFS) and a missing folder (ENOENT) too. A FIFO, a
  // device or standard output is written where it is, whatever its folder.
  struct stat st {};
  const bool special = ::stat(wanted.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  facts.stream =
      malvix::files::ownDescriptor(wanted).has_value() || (special && !S_ISDIR(st.st_mode));
  if (!special && !facts.stream && ::access(folder.c_str(), W_OK | X_OK) != 0) {
    facts.folderError = malvix::files::errorText(errno);
  }
  facts.dataFolder = dataFolder();
  return facts;
}

bool makeFolder(const std::string& folder, std::string& error) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = part + ": " + malvix::files::errorText(errno);
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

}  // namespace host
