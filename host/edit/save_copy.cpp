#include "host/edit/save_copy.hpp"

#include "lib/files/replace_file.hpp"
#include "lib/files/write_all.hpp"
#include "lib/render/render_wav.hpp"

namespace host {

std::string nameBeside(std::string_view input, std::string_view suffix) {
  const std::size_t slash = input.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = input.rfind('.');
  if (dot == std::string_view::npos || dot <= nameStart) dot = input.size();
  std::string out(input.substr(0, dot));
  out += suffix;
  out += input.substr(dot);
  return out;
}

bool isWavName(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string_view end = path.substr(path.size() - 4);
  const char* wav = ".wav";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != wav[i]) return false;
  }
  return true;
}

namespace {

bool save(const std::string& path, const std::vector<uint8_t>& recording, bool wav,
          std::string& error) {
  return malvix::files::replaceFile(
      path,
      [&](int fd, std::string& err) {
        if (wav) {
          return malvix::render::writeVoiceWav(fd, recording.data(), recording.size(),
                                               malvix::render::kWavDefaultRate, err);
        }
        return malvix::files::writeAll(fd, recording, err);
      },
      error);
}

}  // namespace

bool saveRecording(const std::string& path, const std::vector<uint8_t>& recording,
                   std::string& error) {
  return save(path, recording, isWavName(path), error);
}

bool saveVoiceFile(const std::string& path, const std::vector<uint8_t>& recording,
                   std::string& error) {
  return save(path, recording, false, error);
}

}  // namespace host
