/*
 * Keeps the far heap as runs of paragraphs in a map keyed by first segment, each run free or used.
 * allocate takes the first free run that fits and splits off any remainder as a new free run.
 * release marks a block's run free and merges it with free neighbours on both sides.
 */
#include "platform/far_heap.hpp"

#include <algorithm>
#include <iterator>

namespace pc {

FarHeap::FarHeap(uint16_t firstSegment, uint32_t topLinear)
    : first_(firstSegment), top_(topLinear) {
  const uint32_t topParagraph = topLinear >> 4;
  // One free run from firstSegment up to the top paragraph, or none when the top is not above it.
  if (topParagraph > first_) runs_[first_] = Run{topParagraph - first_, false};
}

FarPtr FarHeap::allocate(uint32_t bytes) {
  // With n=1, the very next call fails. A zero-byte request also uses up the countdown, because it
  // is checked first.
  if (failCountdown_ > 0 && --failCountdown_ == 0) return FarPtr{};
  if (bytes == 0) return FarPtr{};
  // For example, 100 bytes need 7 paragraphs plus the header, 8 in all; 64 bits keep a request
  // near 4 GiB from wrapping.
  const uint64_t paragraphs = (uint64_t{bytes} + 15) / 16 + kHeaderParagraphs;
  for (auto& [segment, run] : runs_) {
    if (run.used || run.paragraphs < paragraphs) continue;
    const auto need = static_cast<uint32_t>(paragraphs);
    // The remainder starts right after the taken paragraphs; inserting into the map does not
    // disturb the loop's iterator.
    if (run.paragraphs > need) runs_[segment + need] = Run{run.paragraphs - need, false};
    run = Run{need, true};
    return FarPtr{0, static_cast<uint16_t>(segment + kHeaderParagraphs)};
  }
  return FarPtr{};
}

void FarHeap::release(FarPtr block) {
  if (block.off != 0 || block.seg < kHeaderParagraphs) return;
  auto it = runs_.find(block.seg - kHeaderParagraphs);
  if (it == runs_.end() || !it->second.used) return;
  it->second.used = false;
  // Merge with the free neighbours on both sides.
  auto next = std::next(it);
  if (next != runs_.end() && !next->second.used) {
    it->second.paragraphs += next->second.paragraphs;
    runs_.erase(next);
  }
  // Merging forward first and then backward turns a block between two free runs into one run.
  if (it != runs_.begin()) {
    auto prev = std::prev(it);
    if (!prev->second.used) {
      prev->second.paragraphs += it->second.paragraphs;
      runs_.erase(it);
    }
  }
}

uint32_t FarHeap::largestFree() const {
  uint32_t best = 0;
  for (const auto& [segment, run] : runs_) {
    // The header paragraph is left out; for example, a free run of 9 paragraphs offers 128 bytes.
    if (!run.used && run.paragraphs > kHeaderParagraphs) {
      best = std::max(best, (run.paragraphs - kHeaderParagraphs) * 16);
    }
  }
  return best;
}

std::size_t FarHeap::blocksInUse() const {
  std::size_t n = 0;
  for (const auto& [segment, run] : runs_) n += run.used ? 1 : 0;
  return n;
}

}  // namespace pc
