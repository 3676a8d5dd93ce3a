#include "host/edit/journal_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lib/files/error_text.hpp"
#include "lib/files/write_all.hpp"

namespace host {
namespace {

namespace fs = std::filesystem;
using malvix::files::errorText;

// Syncs the folder, so that a rename or removal in it survives a crash.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::optional<std::vector<uint8_t>> readWhole(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes;
  std::array<char, 65536> chunk{};
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + in.gcount());
    if (bytes.size() > limit) return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::optional<std::string> journalFolderOfEnvironment() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read at the start, before other threads start
  return journalFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::optional<JournalInput> identifyInput(const std::string& path, std::string& error) {
  std::error_code ec;
  const fs::path absolute = fs::weakly_canonical(fs::absolute(path, ec), ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) {
    error = path + ": " + errorText(ec ? ec.value() : errno);
    return std::nullopt;
  }
  JournalInput input{absolute.string(), 0, fnv1a64({})};
  std::array<char, 65536> chunk{};
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    const auto n = static_cast<std::size_t>(in.gcount());
    input.hash = fnv1a64(std::span(reinterpret_cast<const uint8_t*>(chunk.data()), n), input.hash);
    input.size += n;
  }
  if (in.bad()) {
    error = path + ": " + errorText(errno);
    return std::nullopt;
  }
  return input;
}

bool makeJournalFolder(const std::string& folder, std::string& error) {
  fs::path made;
  for (const fs::path& part : fs::path(folder)) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      error = made.string() + ": " + errorText(errno);
      return false;
    }
  }
  return true;
}

bool writeJournalFile(const std::string& folder, const std::string& name,
                      std::span<const uint8_t> bytes, std::string& error) {
  std::string temporary = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = folder + ": " + errorText(errno);
    return false;
  }
  bool ok = malvix::files::writeAll(fd, bytes, error);
  if (ok && ::fsync(fd) != 0) {
    error = errorText(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = errorText(errno);
    ok = false;
  }
  const std::string path = folder + "/" + name;
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errorText(errno);
    ok = false;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    error = path + ": " + error;
    return false;
  }
  syncFolder(folder);
  return true;
}

bool removeJournalFile(const std::string& folder, const std::string& name, std::string& error) {
  const std::string path = folder + "/" + name;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = path + ": " + errorText(errno);
    return false;
  }
  syncFolder(folder);
  return true;
}

std::optional<Journal> readJournal(const std::string& path) {
  const auto bytes = readWhole(path, kMaxJournalRecording + kMaxJournalPath + 68);
  if (!bytes) return std::nullopt;
  return decodeJournal(*bytes);
}

std::vector<FoundJournal> findJournals(const std::string& folder) {
  std::vector<FoundJournal> found;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!isJournalName(name)) continue;
    FoundJournal f{name, std::nullopt, 0};
    if (const auto journal = readJournal(entry.path().string())) f.input = journal->input;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0) f.writtenAt = st.st_mtime;
    found.push_back(std::move(f));
  }
  std::sort(found.begin(), found.end(),
            [](const FoundJournal& a, const FoundJournal& b) { return a.name < b.name; });
  return found;
}

}  // namespace host
