#include "host/controls/key_clicks.hpp"

namespace host {
namespace {

constexpr uint16_t kLeftButton = 1;
constexpr uint16_t kRightButton = 2;  // the scroll arrows move a whole window

KeyAction clickAt(ControlPlaces::Point at, uint16_t buttons) {
  return {KeyAction::Kind::Click, {at.x, at.y, buttons}};
}

}  // namespace

KeyAction keyAction(const KeyFacts& facts, const ControlPlaces& places) {
  // The title and closing screens read keys of their own; Ctrl and Alt
  // keep their meanings.
  if (!facts.editing || facts.ctrlOrAlt) return {};
  const uint16_t arrowButton = facts.shift ? kRightButton : kLeftButton;
  switch (facts.key) {
    case ControlKey::Space:
      return clickAt(facts.playing ? places.stop : places.play, kLeftButton);
    case ControlKey::Escape:
      return facts.playing ? clickAt(places.stop, kLeftButton) : KeyAction{};
    case ControlKey::Left:
      return clickAt(places.back, arrowButton);
    case ControlKey::Right:
      return clickAt(places.forward, arrowButton);
    case ControlKey::PageUp:
      return clickAt(places.back, kRightButton);
    case ControlKey::PageDown:
      return clickAt(places.forward, kRightButton);
    case ControlKey::Home:
      return clickAt({places.trackFirst, places.trackY}, kLeftButton);
    case ControlKey::End:
      return clickAt({places.trackLast, places.trackY}, kLeftButton);
    case ControlKey::ZoomIn:
      return clickAt(places.zoomIn, kLeftButton);
    case ControlKey::ZoomOut:
      return clickAt(places.zoomOut, kLeftButton);
    case ControlKey::Follow:
      return {KeyAction::Kind::ToggleFollow, {}};
    case ControlKey::Help:
      return {KeyAction::Kind::ShowHelp, {}};
    case ControlKey::Other:
      break;
  }
  return {};
}

}  // namespace host
