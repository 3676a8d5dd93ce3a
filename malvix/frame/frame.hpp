// The program frame: entry, start-up, shut-down, and the loading of the
// voice file into the voice buffer.
#pragma once

#include <cstdint>

#include "malvix/voice_buffer.hpp"

namespace malvix {

extern int16_t GraphDriver;
extern int16_t GraphMode;

// The closing screen's last line, as gotoxy counts lines (from 1): below it
// the screen is left blank while the program waits for its last key.
inline constexpr int16_t kClosingLastLine = 5;

void main();
void init();
void ShutDown();

// Opens C:ZAR.VOI, sizes and allocates the voice buffer and reads the
// recording into it; any failure ends the program through abort().
void Load_Voice();
// Reads `Len` bytes from `handle` into `Buf` in DOS requests of at most
// 32,767 bytes; 0, or the AX of the first request that fell short (-1 when
// it read nothing).
int16_t Power_Read(int16_t handle, HugePtr Buf, int32_t Len);

// Puts every global of the program back to its value at program load, for
// a fresh run on a fresh machine.
void Reset_Program();

}  // namespace malvix
