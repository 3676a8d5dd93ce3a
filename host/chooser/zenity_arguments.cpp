/*
 * Finds a program along a PATH-style value and turns a ChooserRequest into zenity's arguments, one
 * string each.
 */
#include "host/chooser/zenity_arguments.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace host::chooser {

std::string findOnPath(std::string_view program, std::string_view searchPath) {
  std::size_t start = 0;
  // `<=` lets the folder after the final colon be tried. An empty value, or an empty folder
  // between colons, is not absolute and is passed over.
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(':', start);
    if (end == std::string_view::npos) end = searchPath.size();
    const std::string_view folder = searchPath.substr(start, end - start);
    if (folder.starts_with('/')) {
      std::string candidate = std::string(folder) + "/" + std::string(program);
      struct stat st {};
      // stat follows links, so a symbolic link to an executable regular file is accepted.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    // After the last folder, `end` is the size, so `start` passes it and the loop ends.
    start = end + 1;
  }
  return {};
}

namespace {

// "--file-filter=WAV audio (.wav) | *.wav *.WAV"
std::string filterArgument(const FileFilter& filter) {
  std::string argument = "--file-filter=" + filter.name + " |";
  for (const std::string& pattern : filter.patterns) argument += " " + pattern;
  return argument;
}

// The folder and name the dialog starts at: "folder/name" to save,
// "folder/" to open; empty when there is neither.
std::string startName(const ChooserRequest& request) {
  std::string folder = request.folder;
  // A folder of "/tmp" and a name of "a.wav" give "/tmp/a.wav" to save and "/tmp/" to open. With
  // no folder, a save starts at the bare name.
  if (!folder.empty() && !folder.ends_with('/')) folder += '/';
  return request.mode == ChooserMode::kSave ? folder + request.name : folder;
}

}  // namespace

std::vector<std::string> zenityArguments(const ChooserRequest& request) {
  std::vector<std::string> arguments = {"--file-selection"};
  if (request.mode == ChooserMode::kSave) arguments.emplace_back("--save");
  arguments.push_back("--title=" + request.title);
  if (const std::string start = startName(request); !start.empty()) {
    arguments.push_back("--filename=" + start);
  }
  for (const FileFilter& filter : request.filters) arguments.push_back(filterArgument(filter));
  if (request.parentWindow != 0) {
    arguments.emplace_back("--modal");
    arguments.push_back("--attach=" + std::to_string(request.parentWindow));
  }
  return arguments;
}

}  // namespace host::chooser
