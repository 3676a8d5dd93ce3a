// The voice buffer: `Buf_Len` bytes of far memory, the first `Play_Len` of
// which hold the recording (eight samples a byte, most significant first),
// and the scratch block of the editor's block operations. Loaded by the
// frame, edited by the editor, drawn by the display.
#pragma once

#include <cstdint>

#include "platform/api/pc.hpp"

namespace malvix {

extern HugePtr Buf;
extern int32_t Buf_Len;
extern int32_t Play_Len;
extern int16_t Voice_Handle;
// Scratch block of the editor's block operations.
extern HugePtr Temp;

}  // namespace malvix
