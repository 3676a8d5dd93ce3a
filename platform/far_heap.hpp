// The runtime's far heap over conventional memory: the paragraphs between
// the end of the program's image and the top of conventional memory.
#pragma once

#include <cstdint>
#include <map>

#include "platform/memory.hpp"

namespace pc {

class FarHeap {
 public:
  // Each block is preceded by one paragraph of bookkeeping, so the address
  // handed out is always normalised (offset 0).
  static constexpr uint32_t kHeaderParagraphs = 1;

  FarHeap(uint16_t firstSegment, uint32_t topLinear);

  // A block of `bytes` bytes, or null when no free run is large enough.
  // A request of 0 bytes yields null.
  FarPtr allocate(uint32_t bytes);
  // Gives a block back; pointers the heap did not hand out are ignored.
  void release(FarPtr block);
  // The largest block that one more allocation could obtain.
  uint32_t largestFree() const;

  uint16_t firstSegment() const { return first_; }
  uint32_t topLinear() const { return top_; }
  // Number of blocks currently handed out (for tests and leak checks).
  std::size_t blocksInUse() const;
  // Fault injection: when set, the n-th allocation from now on (1-based)
  // fails as if memory were exhausted.
  void failAllocationNumber(int n) { failCountdown_ = n; }

 private:
  struct Run {
    uint32_t paragraphs;
    bool used;
  };
  uint16_t first_;
  uint32_t top_;
  std::map<uint32_t, Run> runs_;  // keyed by first paragraph (segment)
  int failCountdown_ = 0;
};

}  // namespace pc
