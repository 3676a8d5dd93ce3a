/*
 * Turns the player's position into the play cursor: the sample heard is the next one less the
 * clock lag, mapped to a wave-area column from the editor's view and drawn as a marker;
 * playCursorPassed and playCursorMayMove tell whether the cursor can still show before the view
 * changes.
 */
#include "host/picture/play_cursor.hpp"

#include <algorithm>

#include "platform/api/voice_format.hpp"

namespace host {

int64_t heardSample(int64_t nextSample, uint64_t behindClocks) {
  return nextSample - static_cast<int64_t>(behindClocks / pc::kVoiceClocksPerSample);
}

std::optional<int> playCursorColumn(int64_t heard, pc::StatePort::View view, int columns) {
  if (view.width <= 0 || columns <= 0) return std::nullopt;
  if (heard < 0 || heard < view.first || heard > int64_t{view.first} + view.width) {
    return std::nullopt;
  }
  // Samples a column, at least 1: a 1000-sample view over 300 columns gives 3, putting sample
  // first+299 in column 99.
  const int64_t perColumn = std::max<int64_t>(view.width / columns, 1);
  const int64_t x = (heard - view.first) / perColumn;
  if (x >= columns) return std::nullopt;
  return static_cast<int>(x);
}

bool playCursorPassed(int64_t heard, pc::StatePort::View view) {
  return view.width > 0 && heard > int64_t{view.first} + view.width;
}

pc::HostPort::Marker playCursorMarker(std::optional<int64_t> heard, const pc::HostPort& port) {
  if (!heard) return {};
  const pc::WaveArea area = port.waveArea();
  const std::optional<int> x = playCursorColumn(*heard, port.editorView(), area.columns);
  if (!x) return {};
  return pc::HostPort::Marker{*x, area.top, area.bottom, kPlayCursorColour};
}

bool playCursorMayMove(std::optional<int64_t> heard, const pc::HostPort& port) {
  return heard && !playCursorPassed(*heard, port.editorView());
}

}  // namespace host
