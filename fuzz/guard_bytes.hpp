// Guard memory around what a fuzzed routine may write: every byte holds a
// value of its own address, so a stray write, even of a copied byte, shows.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/memory.hpp"

namespace fuzzing {

inline uint8_t guardByte(uint32_t linear) {
  return static_cast<uint8_t>(0xA5 ^ (linear * 29) ^ (linear >> 8));
}

// Fills linear addresses [begin, end) with their guard bytes.
inline void fillGuard(pc::Memory& memory, uint32_t begin, uint32_t end) {
  for (uint32_t a = begin; a < end; ++a) memory.write(a, guardByte(a));
}

// The first address of [begin, end), outside [skipBegin, skipEnd), that no
// longer holds its guard byte.
inline std::optional<uint32_t> firstChangedGuard(const pc::Memory& memory, uint32_t begin,
                                                 uint32_t end, uint32_t skipBegin = 0,
                                                 uint32_t skipEnd = 0) {
  for (uint32_t a = begin; a < end; ++a) {
    if (a >= skipBegin && a < skipEnd) continue;
    if (memory.read(a) != guardByte(a)) return a;
  }
  return std::nullopt;
}

}  // namespace fuzzing
