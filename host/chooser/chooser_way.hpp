// Which way a file chooser is shown, decided from plain facts: the desktop
// portal first (what Flatpak, GNOME and KDE users have), then zenity's GTK
// chooser where it is installed, else one line that says how to name the
// file without a chooser.
#pragma once

#include <string>

#include "host/chooser/chooser_request.hpp"

namespace host::chooser {

enum class ChooserWay { kPortal, kZenity, kNone };

// What is known of the desktop portal so far.
enum class PortalState {
  kUntried,   // not asked yet
  kNoBus,     // no session bus could be reached
  kNoPortal,  // the bus has no desktop portal with a file chooser
  kFailed     // the portal was there but refused the request
};

struct WayFacts {
  PortalState portal = PortalState::kUntried;
  bool zenityFound = false;
};

// The next way to try: the portal until it has been tried, then zenity
// when it was found, else none.
ChooserWay nextWay(const WayFacts& facts);

// The one line for no way at all, naming what is missing and how to give
// the name instead: "malvix: no file chooser here (no desktop portal,
// zenity not installed): give the name with -o NAME".
std::string unavailableLine(ChooserMode mode, const WayFacts& facts);

}  // namespace host::chooser
