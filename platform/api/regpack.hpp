// The runtime's register record, as `intr` and the program's interrupt
// routines take it.
#pragma once

#include <cstdint>

namespace pc {

struct REGPACK {
  uint16_t r_ax = 0, r_bx = 0, r_cx = 0, r_dx = 0;
  uint16_t r_bp = 0, r_si = 0, r_di = 0, r_ds = 0, r_es = 0, r_flags = 0;
};

}  // namespace pc
