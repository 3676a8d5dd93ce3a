// The runtime's far heap as the program calls it.
#pragma once

#include <cstdint>

#include "platform/api/far_ptr.hpp"

namespace pc {

// A block of `nbytes` bytes of far memory, normalised, or null.
FarPtr farmalloc(uint32_t nbytes);
void farfree(FarPtr block);
// The largest block that one more farmalloc could obtain.
uint32_t farcoreleft();

}  // namespace pc
