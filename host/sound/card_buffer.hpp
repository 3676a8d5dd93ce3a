// The sound card's rate and buffer sizes, which the settings check a
// user's choice against without the sound output itself.
#pragma once

namespace host::card {

inline constexpr int kRate = 48000;
// Samples a buffer of the sound card holds unless the host asks for
// another size: about 21 ms at 48 kHz. The card's thread wakes once a
// buffer, which is most of what playing costs, so longer buffers cost
// less and let the sound out later (two buffers behind the machine).
inline constexpr int kBufferSamples = 1024;
// The sizes a host may ask for: SDL takes powers of two, and a buffer
// must be well within the sound output's stall limit (250 ms).
inline constexpr int kFewestBufferSamples = 256;
inline constexpr int kMostBufferSamples = 4096;

}  // namespace host::card
