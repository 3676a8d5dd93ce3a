/*
 * Lets IRQ 0 through only while none is in service, until an end-of-interrupt.
 */
#include "platform/pic.hpp"

namespace pc {

bool Pic::takeDeliverable() {
  if (!pending_.load(std::memory_order_acquire) || inService_.load(std::memory_order_acquire))
    return false;
  // Raises during service merge into one later delivery.
  pending_.store(false, std::memory_order_release);
  inService_.store(true, std::memory_order_release);
  return true;
}

void Pic::endOfInterrupt() {
  eois_.fetch_add(1, std::memory_order_relaxed);
  inService_.store(false, std::memory_order_release);
}

}  // namespace pc
