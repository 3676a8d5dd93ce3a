/*
 * Gives the window the index of the next sample the speaker player plays, from its ring pointers,
 * and registers that probe with the wave area's bounds.
 */
#include "host/app/player_probe.hpp"

#include "digitize/vpmod.hpp"
#include "malvix/layout.hpp"

namespace host {

std::optional<int64_t> playerNextSample() {
  namespace vp = malvix::vpmod;
  if (vp::PLAYING.load() == 0 || vp::STREAM_MODE.load() != 0) return std::nullopt;
  // The player's far pointers are held as segment * 65536 + offset.
  const auto linear = [](uint32_t packed) {
    return int64_t{packed >> 16} * 16 + int64_t{packed & 0xFFFF};
  };
  // Bytes past the ring's start, times 8 bits, plus the bit within the byte: 3 bytes and bit 5
  // give 29.
  return (linear(vp::PLAY_PTR) - linear(vp::RING_START)) * 8 + vp::BIT_INDEX.load();
}

void installPlayerProbe(pc::HostPort& port) {
  port.setPlayerProbe(playerNextSample,
                      {malvix::kWaveColumns, malvix::kWaveArea.top, malvix::kMarkLineBottom});
}

}  // namespace host
