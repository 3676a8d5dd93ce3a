// Which recording malvix opens when it starts: the FILE named, else the
// program's own ZAR.VOI in the current folder, else the demo installed with
// Malvix (so that the desktop entry, started anywhere, opens something),
// else none, and the program fails as it always has without ZAR.VOI.
#pragma once

#include <filesystem>
#include <string>

namespace host {

enum class StartFile {
  kGiven,          // the FILE named on the command line
  kCurrentFolder,  // ZAR.VOI in the current folder, as the program opens it
  kInstalledDemo,  // the installed demo, presented as ZAR.VOI
  kNone,           // nothing: the program reports ZAR.VOI missing
};

StartFile startFile(bool fileGiven, bool voiceFileInFolder, bool demoInstalled);

// Whether `folder` holds ZAR.VOI under a name drive C takes for it (any
// case).
bool holdsVoiceFile(const std::filesystem::path& folder);

}  // namespace host
