/*
 * Connects again only after a reset left unanswered or an accepted setup, never after no listener
 * or a refusal.
 */
#include "host/settings/display_retry.hpp"

namespace host {

bool connectAgain(SetupReply reply) {
  switch (reply) {
    case SetupReply::kClosedUnanswered:
    case SetupReply::kAccepted:
      return true;
    case SetupReply::kNoListener:
    case SetupReply::kRefused:
      break;
  }
  return false;
}

}  // namespace host
