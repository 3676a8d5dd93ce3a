/*
 * Chooses the next way to show a file chooser from what is known of the portal and zenity, and
 * builds the line shown when neither can be used.
 */
#include "host/chooser/chooser_way.hpp"

namespace host::chooser {

ChooserWay nextWay(const WayFacts& facts) {
  if (facts.portal == PortalState::kUntried) return ChooserWay::kPortal;
  return facts.zenityFound ? ChooserWay::kZenity : ChooserWay::kNone;
}

namespace {

const char* portalWords(PortalState portal) {
  switch (portal) {
    case PortalState::kNoBus:
      return "no session bus";
    case PortalState::kFailed:
      return "the desktop portal refused";
    case PortalState::kUntried:
    case PortalState::kNoPortal:
      break;
  }
  // kUntried and kNoPortal both reach this line, as would any value outside the switch.
  return "no desktop portal";
}

}  // namespace

std::string unavailableLine(ChooserMode mode, const WayFacts& facts) {
  std::string line = "malvix: no file chooser here (";
  line += portalWords(facts.portal);
  line += facts.zenityFound ? ")" : ", zenity not installed)";
  // For example, kNoBus with zenity found in save mode gives "malvix: no file chooser here (no
  // session bus): give the name with -o NAME".
  line += mode == ChooserMode::kSave ? ": give the name with -o NAME"
                                     : ": give the recording's name when starting: malvix NAME";
  return line;
}

}  // namespace host::chooser
