// errno's code in the words every program gives the user.
#pragma once

#include <string>

namespace malvix::files {

// The system's text for errno's `code` ("No such file or directory"). A code
// of 0, which a failing call that set no errno leaves, reads as EIO's text
// rather than "Success".
std::string errorText(int code);

}  // namespace malvix::files
