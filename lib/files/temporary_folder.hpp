// Where the programs keep their temporary files.
#pragma once

#include <string>

namespace malvix::files {

// The folder $TMPDIR names, /tmp when it is unset or empty. Read from the
// environment each time; nothing sets the environment while a program runs.
std::string temporaryFolder();

}  // namespace malvix::files
