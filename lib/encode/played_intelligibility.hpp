// How intelligible voice bytes are as voi2wav plays them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "lib/encode/intelligibility.hpp"

namespace malvix::encode {

// Renders `bytes` through the speaker's synthesizer exactly as voi2wav
// renders them by default (44.1 kHz, its gain), a block at a time, and
// scores that sound against `clean`, sampled at `cleanRate` and starting
// with the first bit. Nullopt when too short to score (intelligibility()).
std::optional<Intelligibility> playedIntelligibility(std::span<const float> clean, double cleanRate,
                                                     std::span<const std::uint8_t> bytes);

}  // namespace malvix::encode
