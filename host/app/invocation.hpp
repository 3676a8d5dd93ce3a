// How Malvix was asked to run: `malvix [OPTIONS] [FILE]`. The options stand
// beside the environment's settings with the same meanings and values, and
// win over them; FILE is the recording to edit, presented to the program as
// its C:ZAR.VOI.
#pragma once

#include <optional>
#include <string>

#include "host/settings/settings.hpp"

namespace host {

struct Invocation {
  Settings settings;
  std::optional<std::string> file;  // as the user named it
  bool listJournals = false;        // --recover: list the recovery journals, run nothing
};

// Parses the command line over `settings` (read from the environment).
// Ends with the status in `exitStatus` after --help or --version (0) or a
// usage error (2, the message already written); otherwise returns what to
// run.
std::optional<Invocation> parseInvocation(int argc, char** argv, Settings settings,
                                          int& exitStatus);

}  // namespace host
