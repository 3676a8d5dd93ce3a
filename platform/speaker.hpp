// System control port B (0x61) and the PC speaker behind it. Bit 0 gates
// timer channel 2, bit 1 is the speaker's data line; with the gate low the
// timer's output stays high and the speaker follows bit 1 alone. The other
// bits are kept as written. Every change of the line is handed on with its
// time in PIT input clocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/api/hardware.hpp"

namespace pc {

class Speaker {
 public:
  using EdgeSink = std::function<void(uint64_t clock, bool high)>;

  uint8_t read() const { return portB_.load(std::memory_order_acquire); }
  void write(uint8_t value, uint64_t now);
  bool line() const { return (read() & kSpeakerDataBit) != 0; }
  // Where the edges go (the host's sound output, a test's recorder).
  void setSink(EdgeSink sink);

 private:
  std::atomic<uint8_t> portB_{0x30};
  std::mutex sinkLock_;
  EdgeSink sink_;
};

}  // namespace pc
