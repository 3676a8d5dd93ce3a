#include "platform/memory.hpp"

#include "platform/machine.hpp"

namespace pc {

Memory::Memory() : bytes_(new std::atomic<uint8_t>[kSize]) {
  for (uint32_t i = 0; i < kSize; ++i) bytes_[i].store(0, std::memory_order_relaxed);
}

uint16_t Memory::readWord(uint32_t linear) const {
  return static_cast<uint16_t>(read(linear) | (read(linear + 1) << 8));
}

void Memory::writeWord(uint32_t linear, uint16_t value) {
  write(linear, static_cast<uint8_t>(value & 0xFF));
  write(linear + 1, static_cast<uint8_t>(value >> 8));
}

FarPtr Memory::readFarPtr(uint32_t linear) const {
  return FarPtr{readWord(linear), readWord(linear + 2)};
}

void Memory::writeFarPtr(uint32_t linear, FarPtr p) {
  writeWord(linear, p.off);
  writeWord(linear + 2, p.seg);
}

void Memory::fill(uint32_t linear, uint32_t count, uint8_t value) {
  for (uint32_t i = 0; i < count; ++i) write(linear + i, value);
}

MemRef HugePtr::operator*() const {
  return MemRef(machine().memory(), linear_);
}
MemRef HugePtr::operator[](int32_t i) const {
  return MemRef(machine().memory(), linear_ + static_cast<uint32_t>(i));
}

}  // namespace pc
