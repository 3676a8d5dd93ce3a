/*
 * Stores port B and reports speaker line edges with their time.
 */
#include "platform/speaker.hpp"

namespace pc {

void Speaker::write(uint8_t value, uint64_t now) {
  const bool was = line();
  portB_.store(value, std::memory_order_release);
  // Writes that leave bit 1 unchanged send no edge.
  if (line() == was) return;
  std::lock_guard guard(sinkLock_);
  if (sink_) sink_(now, line());
}

void Speaker::setSink(EdgeSink sink) {
  std::lock_guard guard(sinkLock_);
  sink_ = std::move(sink);
}

}  // namespace pc
