#include "host/picture/play_cursor.hpp"

#include <algorithm>

#include "platform/api/voice_format.hpp"

namespace host {

std::optional<int> playCursorColumn(int64_t nextSample, uint64_t behindClocks,
                                    pc::StatePort::View view, int columns) {
  if (view.width <= 0 || columns <= 0) return std::nullopt;
  const int64_t heard = nextSample - static_cast<int64_t>(behindClocks / pc::kVoiceClocksPerSample);
  if (heard < 0 || heard < view.first || heard > int64_t{view.first} + view.width) {
    return std::nullopt;
  }
  const int64_t perColumn = std::max<int64_t>(view.width / columns, 1);
  const int64_t x = (heard - view.first) / perColumn;
  if (x >= columns) return std::nullopt;
  return static_cast<int>(x);
}

bool playCursorPassed(int64_t nextSample, uint64_t behindClocks, pc::StatePort::View view) {
  const int64_t heard = nextSample - static_cast<int64_t>(behindClocks / pc::kVoiceClocksPerSample);
  return view.width > 0 && heard > int64_t{view.first} + view.width;
}

pc::HostPort::Marker playCursorMarker(const pc::HostPort& port, uint64_t behindClocks) {
  const std::optional<int64_t> next = port.playerPosition();
  if (!next) return {};
  const pc::WaveArea area = port.waveArea();
  const std::optional<int> x =
      playCursorColumn(*next, behindClocks, port.editorView(), area.columns);
  if (!x) return {};
  return pc::HostPort::Marker{*x, area.top, area.bottom, kPlayCursorColour};
}

bool playCursorMayMove(const pc::HostPort& port, uint64_t behindClocks) {
  const std::optional<int64_t> next = port.playerPosition();
  return next && !playCursorPassed(*next, behindClocks, port.editorView());
}

}  // namespace host
