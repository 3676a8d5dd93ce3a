#include "platform/pic.hpp"

namespace pc {

bool Pic::takeDeliverable() {
  if (!pending_ || inService_) return false;
  pending_ = false;
  inService_ = true;
  return true;
}

void Pic::endOfInterrupt() {
  ++eois_;
  inService_ = false;
}

}  // namespace pc
