// What malvix adds on standard error after the program's own "Abnormal
// program termination": the cause the machine saw and, when that cause is
// a missing ZAR.VOI that the user did not name, the demo recording
// installed with Malvix, as a command to open it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// The demo recording as installed: DATADIR/malvix/ZAR.VOI as seen from the
// running program's folder when it is there, else as configured.
std::filesystem::path installedDemo();

// The lines to print, each "malvix: ..." and ending in a newline; empty
// when `cause` is empty (the program ended by itself). `fileGiven` tells
// whether the command line named a FILE; `demo` is where to look for the
// demo recording, offered only when it is a regular file there.
std::string abnormalEndLines(std::string_view cause, bool fileGiven,
                             const std::filesystem::path& demo);

}  // namespace host
