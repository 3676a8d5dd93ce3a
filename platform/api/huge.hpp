// Bulk work on huge memory as the program calls it. Each call is done whole
// with interrupts off, as a block move with CLI around it would be: the
// timer's handler sees the bytes as they were before or as they are after,
// never half done. A count of zero or less does nothing.
#pragma once

#include <cstdint>

#include "platform/api/huge_ptr.hpp"

namespace pc {

// The order a copy takes its bytes in, which matters when the areas
// overlap: each byte is read after the bytes before it in that order have
// been written, exactly as a loop would.
enum class CopyOrder { LowestFirst, HighestFirst };
// `count` bytes from `from` to `to`, one at a time in `order`.
void hugecopy(HugePtr to, HugePtr from, int32_t count, CopyOrder order);
// `count` bytes at `to` set to `value` (memset).
void hugeset(HugePtr to, uint8_t value, int32_t count);
// `count` bytes from `from` to `to` in reverse order, each with its bits
// reversed (bit 7 becomes bit 0): a stretch of 1-bit samples backwards. The
// areas must not overlap.
void hugereverse(HugePtr to, HugePtr from, int32_t count);

}  // namespace pc
