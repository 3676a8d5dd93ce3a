// The program frame: entry, start-up, shut-down, and the voice buffer with
// its globals and the loading of the voice file.
#pragma once

#include <cstdint>

#include "malvix/pc.hpp"

namespace malvix {

extern int16_t GraphDriver;
extern int16_t GraphMode;

// The voice buffer: `Buf_Len` bytes of far memory, the first `Play_Len` of
// which hold the recording (eight samples a byte, most significant first).
extern HugePtr Buf;
extern int32_t Buf_Len;
extern int32_t Play_Len;
extern int16_t Voice_Handle;
// Scratch block of the editor's block operations.
extern HugePtr Temp;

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

// The editor (malvix/editor).
void edit();

// Puts every global of the program back to its value at program load, for
// a fresh run on a fresh machine.
void Reset_Program();

}  // namespace malvix
