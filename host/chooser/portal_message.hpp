// The desktop portal's FileChooser in messages: a request written into a
// SaveFile or OpenFile call, and the Request object's Response read back.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/chooser/chooser_request.hpp"

namespace host::chooser {

// The parent window as the portal names one: "x11:" and the X11 window id
// in hex; empty for none.
std::string portalParent(uint64_t window);

// The object path of the request the portal makes for a call with
// `token` from the connection `uniqueName` (":1.42" and "malvix_7" give
// /org/freedesktop/portal/desktop/request/1_42/malvix_7).
std::string requestPath(const std::string& uniqueName, const std::string& token);

// Appends the call's arguments to `call`: the parent window, the title,
// and the options handle_token, modal, current_name (to save),
// current_folder (a byte array ending in a NUL), filters and
// current_filter (the first). A negative errno when it cannot.
int appendRequest(sd_bus_message* call, const ChooserRequest& request, const std::string& token);

// A Response signal: the code (0 chosen, 1 cancelled, 2 other) and the
// results' "uris".
struct PortalResponse {
  uint32_t code = 2;
  std::vector<std::string> uris;
};
// Reads `signal`'s arguments; a negative errno when they are not a
// response's.
int readResponse(sd_bus_message* signal, PortalResponse& response);

}  // namespace host::chooser
