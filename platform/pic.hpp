// The interrupt controller, as far as IRQ 0 goes: an interrupt is not
// delivered again until the handler has acknowledged the last one with a
// non-specific end-of-interrupt (0x20 to port 0x20).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/api/hardware.hpp"

namespace pc {

class Pic {
 public:
  // IRQ 0 is raised; it stays pending until it can be delivered.
  void raise() { pending_.store(true, std::memory_order_release); }
  // True when a pending IRQ 0 is to be delivered now: none is in service.
  bool takeDeliverable();
  // The non-specific end-of-interrupt.
  void endOfInterrupt();
  uint64_t endOfInterrupts() const { return eois_.load(std::memory_order_relaxed); }

 private:
  // Changed and read at the ticks, under the CPU lock; the count is also
  // read without it (a test counting acknowledgements), only counted.
  std::atomic<bool> inService_{false};
  std::atomic<bool> pending_{false};
  std::atomic<uint64_t> eois_{0};
};

}  // namespace pc
