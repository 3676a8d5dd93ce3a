#include "host/app/load_limit.hpp"

#include <algorithm>
#include <cstdint>

namespace host {
namespace {

// Load_Voice's reserve of free memory, left out of its buffer.
constexpr uint64_t kReserve = 32767;
// What the program takes of the far heap before Load_Voice: the mouse
// driver's state block of 72 bytes, in whole paragraphs.
constexpr uint64_t kTakenBeforeLoad = 80;

}  // namespace

BufferBounds bufferBounds(uint64_t freeAtStart, uint64_t fileBytes) {
  const uint64_t taken = kTakenBeforeLoad + kReserve;
  const uint64_t memory = freeAtStart > taken ? freeAtStart - taken : 0;
  // As To_Long truncates half again the length, saturating at 32 bits.
  const double half = 1.5 * static_cast<double>(fileBytes);
  const uint64_t file =
      half >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<uint64_t>(half);
  return {memory, file};
}

StreamKeeping streamKeeping(bool audio, uint64_t mostLoaded) {
  if (audio) return {false, UINT64_MAX};
  return {true, mostLoaded};
}

}  // namespace host
