// Whether the libraries SDL loads may write their own messages on standard
// error. ALSA writes several lines about a card it cannot find, and
// libwayland-client one about XDG_RUNTIME_DIR when SDL looks for a Wayland
// display after X: none of them tells the user more than the program's own
// line after them. They are for finding out why, so only MALVIX_DEBUG=1
// lets them through.
#pragma once

namespace host {

// The variable that lets the libraries' messages through when it is "1".
inline constexpr const char* kDebugVariable = "MALVIX_DEBUG";

// Whether the libraries may speak, from MALVIX_DEBUG's value (nullptr when
// it is not set).
bool librariesMaySpeak(const char* debug);

}  // namespace host
