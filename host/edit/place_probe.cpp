#include "host/edit/place_probe.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "lib/files/error_text.hpp"
#include "lib/files/own_descriptor.hpp"
#include "lib/files/shown_name.hpp"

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

PlaceFacts placeFacts(const std::string& wanted, const std::vector<std::string>& packageFolders,
                      bool chosen) {
  PlaceFacts facts;
  facts.wanted = wanted;
  facts.chosen = chosen;
  const std::filesystem::path folder = realFolderOf(wanted);
  struct stat folderStat {};
  if (::stat(folder.c_str(), &folderStat) == 0) {
    facts.othersFolder =
        othersMayReplaceNames(FolderFacts{folderStat.st_mode & 07777U, folderStat.st_uid,
                                          folderStat.st_gid, ::geteuid(), ::getegid()});
  }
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
      error = malvix::files::shownName(part) + ": " + malvix::files::errorText(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  // A folder of the user's own, and through a link only one the user
  // made: no other user's link or folder is written into.
  struct stat link {};
  struct stat st {};
  if (::lstat(folder.c_str(), &link) != 0 || ::stat(folder.c_str(), &st) != 0) {
    error = malvix::files::shownName(folder) + ": " + malvix::files::errorText(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || link.st_uid != ::geteuid()) {
    error = malvix::files::shownName(folder) + ": not a folder of the user's own";
    return false;
  }
  return true;
}

std::size_t nameMaxOf(const std::string& wanted) {
  const std::filesystem::path folder = realFolderOf(wanted);
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kNameMax;
}

NameState nameState(const std::string& name, bool writtenByUs) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return {};
  return NameState{true, S_ISREG(st.st_mode), st.st_uid == ::geteuid(), writtenByUs};
}

std::optional<mode_t> inputMode(const std::string& input) {
  struct stat st {};
  if (::stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mode & 07777;
}

}  // namespace host
