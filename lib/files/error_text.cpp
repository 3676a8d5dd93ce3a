/*
 * Turns an errno code into the system's message, reading 0 as EIO.
 */
#include "lib/files/error_text.hpp"

#include <cerrno>
#include <system_error>

namespace malvix::files {

std::string errorText(int code) {
  return std::generic_category().message(code != 0 ? code : EIO);
}

}  // namespace malvix::files
