/*
 * Lets library messages through only when the debug variable is exactly "1".
 */
#include "host/sound/library_messages.hpp"

#include <string_view>

namespace host {

bool librariesMaySpeak(const char* debug) {
  return debug != nullptr && std::string_view(debug) == "1";
}

}  // namespace host
