// A fresh temporary directory of its own, removed with everything in it when
// the object goes: a drive C for a test, a fuzzer or a benchmark. Each one
// has a unique name, so runs side by side never share one.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

// The names under `dir` (at any depth) that start with a dot: temporary
// files left behind by a write that was to replace a file.
inline std::vector<std::string> hiddenNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) names.push_back(name);
  }
  return names;
}

class TempDir {
 public:
  // Throws when no directory can be made (std::system_error naming the
  // parent it tried, or std::filesystem::filesystem_error when there is no
  // usable parent): a test reports it as a failure, a fuzzer or a benchmark
  // stops with the message.
  TempDir() {
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    std::string pattern = (parent / "malvix-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(),
                              "cannot make a temporary directory in " + parent.string());
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // A file of `size` zeros that takes no room on disk (a sparse file: only
  // its length is set), with `bytes` written at `offset` when they fall
  // inside it. Files of several GiB cost nothing this way.
  void sparse(const std::string& name, uint64_t size, uint64_t offset = 0,
              const std::vector<uint8_t>& bytes = {}) const {
    write(name, {});
    std::filesystem::resize_file(path_ / name, size);
    std::fstream f(path_ / name, std::ios::binary | std::ios::in | std::ios::out);
    for (std::size_t i = 0; i < bytes.size() && offset + i < size; ++i) {
      f.seekp(static_cast<std::streamoff>(offset + i));
      f.put(static_cast<char>(bytes[i]));
    }
  }

  // `n` bytes counting up from `first`, wrapping at 256: every byte tells
  // where it came from.
  static std::vector<uint8_t> pattern(std::size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i * 7 + i / 251);
    return v;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
