// A far pointer as the program holds one: a (segment, offset) pair, and the
// runtime's macros that make and take it apart.
#pragma once

#include <cstdint>

namespace pc {

// A far pointer as it lies in memory: offset word first, then segment word.
struct FarPtr {
  uint16_t off = 0;
  uint16_t seg = 0;
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

constexpr FarPtr MK_FP(uint16_t seg, uint16_t off) {
  return FarPtr{off, seg};
}
constexpr uint16_t FP_SEG(FarPtr p) {
  return p.seg;
}
constexpr uint16_t FP_OFF(FarPtr p) {
  return p.off;
}

// Linear address of a far pointer (without the 1 MiB wrap).
constexpr uint32_t linearAddress(FarPtr p) {
  return (uint32_t{p.seg} << 4) + p.off;
}

}  // namespace pc
