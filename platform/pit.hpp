// Channel 0 of the programmable interval timer: the control word through
// port 0x43 and the count, low byte then high byte, through port 0x40. It
// ticks every `divisor` input clocks (a count of 0 is 65,536) and raises
// IRQ 0 on each tick.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/api/hardware.hpp"

namespace pc {

class Pit {
 public:
  // The BIOS leaves channel 0 counting 65,536 in mode 3.
  Pit() = default;

  // Port writes; a count starts counting at virtual time `now`.
  void writeControl(uint8_t value);
  void writeChannel0(uint8_t value, uint64_t now);

  // When channel 0 ticks next, in input clocks.
  uint64_t nextTick() const;
  // The tick at nextTick() happens if it is not after `target`, and the
  // next one follows a period later: returns its time, or nothing when the
  // next tick is later than `target`.
  std::optional<uint64_t> tickBy(uint64_t target);

  uint32_t divisor() const;
  uint8_t mode() const;

 private:
  mutable std::mutex lock_;
  uint32_t divisor_ = 65536;
  uint8_t mode_ = 3;
  uint8_t access_ = 3;  // 3: low byte then high byte
  bool expectHigh_ = false;
  uint8_t low_ = 0;
  uint64_t next_ = 65536;
};

}  // namespace pc
