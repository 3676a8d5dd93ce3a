// VPMOD: the timer-driven speaker player. While it plays, channel 0 of the
// timer runs at the sample rate (1,193,182 / 72 Hz) and the handler drives
// the speaker's data line from one bit of the buffer a tick, the most
// significant bit of each byte first; every 910th fast tick is passed on to
// the system's own timer handler.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/api/pc.hpp"

namespace malvix {

int16_t PVOICE_INIT();
int16_t PVOICE_CLEANUP();
int16_t PVOICE_START(FarPtr buffer, uint32_t buffer_size, uint16_t stream, uint16_t handle,
                     uint32_t limit, uint32_t start);
void PVOICE_STOP();
// File mode: reads the next chunk of the stream into the ring and waits
// until the player has moved on; 0, or 1 when the read failed.
int16_t PVOICE_CATCHUP();
// Stores the bytes played and the position's offset at the two far
// locations; returns REFILL_PENDING * 2 + PLAYING.
uint16_t PVOICE_STATUS(FarPtr played, FarPtr position);
// The DOS Ctrl-Break handler (INT 23h): never called by the program.
void PVOICE_CBREAK(REGPACK& r);
// The timer interrupt handler (INT 8).
void TIMER_HANDLER(REGPACK& r);

// The driver's variables. A far pointer is held as segment * 65536 + offset,
// so that comparing two of them compares segment first, then offset.
namespace vpmod {
extern std::atomic<uint32_t> RING_START;
extern std::atomic<uint32_t> RING_SIZE;
extern std::atomic<uint32_t> RING_END;
extern std::atomic<uint32_t> PLAY_PTR;
extern std::atomic<uint32_t> STOP_PTR;
extern std::atomic<uint32_t> DATA_LEN;
extern std::atomic<uint32_t> BYTES_PLAYED;
extern std::atomic<uint32_t> FILL_PTR;
extern std::atomic<uint32_t> BYTES_READ;
extern std::atomic<uint16_t> PLAYING;
extern std::atomic<uint16_t> REFILL_PENDING;
extern std::atomic<uint16_t> STREAM_MODE;
extern std::atomic<uint16_t> STREAM_HANDLE;
extern std::atomic<uint16_t> INSTALLED;
extern std::atomic<uint16_t> TICK_COUNT;
extern std::atomic<uint8_t> BIT_INDEX;
// Kept apart from the variables above, where the handler can still reach it
// after it has put the interrupted program's registers back.
extern std::atomic<uint32_t> OLD_INT8;

// All variables back to zero, as when the program is loaded.
void Reset();
}  // namespace vpmod

}  // namespace malvix
