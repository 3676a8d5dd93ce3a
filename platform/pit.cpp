/*
 * Models channel 0's counting as a tick schedule in input clocks: port writes set the access mode
 * and divisor, and tickBy walks next_ forward one period at a time.
 */
#include "platform/pit.hpp"

namespace pc {

void Pit::writeControl(uint8_t value) {
  std::lock_guard guard(lock_);
  if ((value >> 6) != 0) return;  // only channel 0 is connected here
  // For example, control 0x36 selects access 3 (low then high byte) and mode 3.
  const auto access = static_cast<uint8_t>((value >> 4) & 3);
  if (access == 0) return;  // counter latch: nothing to model
  access_ = access;
  mode_ = static_cast<uint8_t>((value >> 1) & 7);
  // So the next count write is taken as a low byte.
  expectHigh_ = false;
}

void Pit::writeChannel0(uint8_t value, uint64_t now) {
  std::lock_guard guard(lock_);
  uint32_t count;
  if (access_ == 3) {
    if (!expectHigh_) {
      low_ = value;
      expectHigh_ = true;
      return;
    }
    expectHigh_ = false;
    // Low 0x9C then high 0x2E give count 0x2E9C, 11,932 clocks.
    count = static_cast<uint32_t>(low_ | (value << 8));
  } else if (access_ == 1) {
    count = value;
  } else {
    count = static_cast<uint32_t>(value << 8);
  }
  // A new count after a control word starts counting at once.
  divisor_ = count == 0 ? 65536 : count;
  next_ = now + divisor_;
}

uint64_t Pit::nextTick() const {
  std::lock_guard guard(lock_);
  return next_;
}

std::optional<uint64_t> Pit::tickBy(uint64_t target) {
  std::lock_guard guard(lock_);
  if (next_ > target) return std::nullopt;
  const uint64_t at = next_;
  next_ += divisor_;
  return at;
}

uint32_t Pit::divisor() const {
  std::lock_guard guard(lock_);
  return divisor_;
}

uint8_t Pit::mode() const {
  std::lock_guard guard(lock_);
  return mode_;
}

}  // namespace pc
