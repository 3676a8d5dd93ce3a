/*
 * Builds the chooser's filter lists from one table of recording kinds, each a name and up to two
 * extensions. Every extension yields a lower-case and an upper-case glob. saveFilters keeps the
 * table's order but moves the kind that matches the proposed name to the front. openFilters merges
 * every kind into one filter, then adds the first kind alone. Both lists end with the every-file
 * filter.
 */
#include "host/chooser/recording_filters.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace host::chooser {

namespace {

struct Kind {
  std::string_view name;
  std::array<std::string_view, 2> extensions;  // lower case; an empty one is none
};

constexpr std::array kKinds = {
    Kind{"Voice recordings (.voi)", {"voi", ""}},      Kind{"WAV audio (.wav)", {"wav", ""}},
    Kind{"FLAC audio (.flac)", {"flac", ""}},          Kind{"Ogg Vorbis audio (.ogg)", {"ogg", ""}},
    Kind{"AIFF audio (.aiff, .aif)", {"aiff", "aif"}},
};

FileFilter everyFile() {
  return {"All files", {"*"}};
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "*.wav" and "*.WAV" for each of the kind's extensions.
void addPatterns(const Kind& kind, std::vector<std::string>& patterns) {
  for (const std::string_view extension : kind.extensions) {
    if (extension.empty()) continue;
    patterns.push_back("*." + std::string(extension));
    // "aiff" and "aif" together give four patterns: "*.aiff", "*.AIFF", "*.aif" and "*.AIF".
    patterns.push_back("*." + upper(extension));
  }
}

// Whether the last part of `name` matches one of `filter`'s patterns, in
// any case; a name's only dot at its start is no extension.
bool matches(const FileFilter& filter, std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string last(slash == std::string_view::npos ? name : name.substr(slash + 1));
  return std::any_of(filter.patterns.begin(), filter.patterns.end(), [&](const std::string& p) {
    // FNM_CASEFOLD lets "talk.WaV" match "*.wav" here. FNM_PERIOD keeps "*.wav" from matching
    // ".wav", whose only dot leads the name.
    return ::fnmatch(p.c_str(), last.c_str(), FNM_PERIOD | FNM_CASEFOLD) == 0;
  });
}

}  // namespace

std::vector<FileFilter> saveFilters(std::string_view proposed) {
  std::vector<FileFilter> filters;
  for (const Kind& kind : kKinds) {
    FileFilter filter{std::string(kind.name), {}};
    addPatterns(kind, filter.patterns);
    filters.push_back(std::move(filter));
  }
  const auto named = std::find_if(filters.begin(), filters.end(), [&](const FileFilter& filter) {
    return matches(filter, proposed);
  });
  // rotate brings the matched filter to the front and shifts those before it down one. For
  // "talk.flac" the order becomes FLAC, voice, WAV, Ogg, AIFF. With no match, the table's order
  // stays.
  if (named != filters.end()) std::rotate(filters.begin(), named, named + 1);
  filters.push_back(everyFile());
  return filters;
}

std::vector<FileFilter> openFilters() {
  FileFilter recordings{"Recordings (.voi, .wav, .flac, .ogg, .aiff, .aif)", {}};
  for (const Kind& kind : kKinds) addPatterns(kind, recordings.patterns);
  // The first entry of the table is the voice kind.
  FileFilter voice{std::string(kKinds[0].name), {}};
  addPatterns(kKinds[0], voice.patterns);
  return {recordings, voice, everyFile()};
}

}  // namespace host::chooser
