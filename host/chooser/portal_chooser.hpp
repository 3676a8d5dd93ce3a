// Asking the XDG desktop portal's file chooser over the session bus
// (sd-bus): org.freedesktop.portal.FileChooser's SaveFile or OpenFile on
// org.freedesktop.portal.Desktop, the answer in the Request object's
// Response signal.
#pragma once

#include <string>

#include "host/chooser/chooser_request.hpp"
#include "host/chooser/chooser_way.hpp"
#include "host/chooser/stop_signal.hpp"

namespace host::chooser {

struct PortalOutcome {
  // kUntried when the portal answered (`answer` holds it); otherwise why
  // it could not be asked, and the next way is to be tried.
  PortalState state = PortalState::kUntried;
  ChooserAnswer answer;
};

// Asks the portal on the bus at `busAddress` (a D-Bus address; empty: the
// user's session bus, from DBUS_SESSION_BUS_ADDRESS or the runtime
// folder's bus). No bus there, or none that completes the connection, is
// kNoBus; the bus saying that no one owns the portal's name or that it has
// no file chooser is kNoPortal; any other error of the call (a timeout of
// 10 s among them) kFailed. Response 0 is the path of the first of the
// results' "uris" (only a local file's URI; anything else a failure in one
// line), 1 cancelled, any other a failure. When `stop` is raised first,
// the dialog is closed (Request.Close) and the answer is cancelled.
PortalOutcome askPortal(const ChooserRequest& request, const std::string& busAddress,
                        const StopSignal& stop);

}  // namespace host::chooser
