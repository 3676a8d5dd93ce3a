// What a file chooser is asked, and what it answers: plain values, so that
// the window, the chooser's ways and the tests share them without SDL or
// D-Bus in scope.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::chooser {

// Whether the chooser asks for a new name to save as, or for a file to open.
enum class ChooserMode { kSave, kOpen };

// A filter the chooser offers: a name the user reads ("WAV audio") and the
// shell patterns of the files it shows ("*.wav", "*.WAV").
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;
};

struct ChooserRequest {
  ChooserMode mode = ChooserMode::kSave;
  // The dialog's title ("Save the recording as").
  std::string title;
  // The folder the dialog opens in, absolute; empty: the chooser's own.
  std::string folder;
  // For a save, the name proposed, without its folder ("talk-edited.wav").
  std::string name;
  // The window the dialog belongs to, as an X11 window id; 0 for none.
  uint64_t parentWindow = 0;
  // The filters offered, the first one chosen at first.
  std::vector<FileFilter> filters;
};

struct ChooserAnswer {
  enum class Kind {
    kChosen,      // `path` is the file chosen
    kCancelled,   // the user closed the dialog without choosing
    kFailed,      // the chooser ran and gave no name: `line` says why
    kUnavailable  // no chooser here: `line` says how to name the file instead
  };
  Kind kind = Kind::kCancelled;
  std::string path;
  std::string line;
};

}  // namespace host::chooser
