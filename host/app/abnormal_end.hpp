// What malvix adds on standard error after the program's own "Abnormal
// program termination": the cause the machine saw and, when that cause is
// a missing ZAR.VOI that the user did not name, the demo recording
// installed with Malvix, as a command to open it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/host_port.hpp"

namespace host {

// The demo recording as installed: DATADIR/malvix/ZAR.VOI as seen from the
// running program's folder when it is there, else as configured.
std::filesystem::path installedDemo();
// The demo recording where the build's install prefix puts it.
std::filesystem::path configuredDemo();

// Whether the demo is worth offering after `cause`: the program's own
// voice file, C:ZAR.VOI, was not there, and the user named no FILE.
bool offersInstalledDemo(const pc::Failure& cause, bool fileGiven);

// The lines to print, each "malvix: ..." and ending in a newline: the
// cause's text, then the demo as a command to open it when it is offered
// and `demo` is a regular file; empty when the cause has no text (the
// program ended by itself). `fileGiven` tells whether the command line
// named a FILE.
std::string abnormalEndLines(const pc::Failure& cause, bool fileGiven,
                             const std::filesystem::path& demo);

}  // namespace host
