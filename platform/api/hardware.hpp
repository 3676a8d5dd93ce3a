// The PC's hardware as programs address it: the ports of the timer, the
// interrupt controller and the speaker, their bits, and the timer's input
// clock. The devices of the virtual PC answer at these ports; the program
// writes to them.
#pragma once

#include <cstdint>

namespace pc {

// The programmable interval timer: its input clock and channel 0's ports.
inline constexpr uint32_t kPitInputHz = 1'193'182;
inline constexpr uint16_t kPitControlPort = 0x43;
inline constexpr uint16_t kPitChannel0Port = 0x40;

// The interrupt controller's command port and its non-specific
// end-of-interrupt.
inline constexpr uint16_t kPicCommandPort = 0x20;
inline constexpr uint8_t kEndOfInterrupt = 0x20;

// System control port B: timer 2's gate and the speaker's data line.
inline constexpr uint16_t kPortB = 0x61;
inline constexpr uint8_t kTimer2GateBit = 0x01;
inline constexpr uint8_t kSpeakerDataBit = 0x02;

}  // namespace pc
