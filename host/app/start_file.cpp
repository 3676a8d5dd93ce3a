/*
 * Picks the recording to open at start by a fixed order of precedence, and scans a folder for a
 * file whose name matches ZAR.VOI in any letter case.
 */
#include "host/app/start_file.hpp"

#include <cctype>
#include <string_view>
#include <system_error>

namespace host {
namespace {

constexpr std::string_view kVoiceFile = "ZAR.VOI";

bool isVoiceFileName(std::string_view name) {
  if (name.size() != kVoiceFile.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Each byte is upper-cased before it is compared, so "zar.voi" matches; the cast keeps bytes
    // above 127 from reaching toupper as negative values.
    if (std::toupper(static_cast<unsigned char>(name[i])) != kVoiceFile[i]) return false;
  }
  return true;
}

}  // namespace

StartFile startFile(bool fileGiven, bool voiceFileInFolder, bool demoInstalled) {
  if (fileGiven) return StartFile::kGiven;
  if (voiceFileInFolder) return StartFile::kCurrentFolder;
  return demoInstalled ? StartFile::kInstalledDemo : StartFile::kNone;
}

bool holdsVoiceFile(const std::filesystem::path& folder) {
  std::error_code error;
  // An error opening or stepping through the folder ends the scan with false instead of throwing.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (isVoiceFileName(it->path().filename().string())) return true;
  }
  return false;
}

}  // namespace host
