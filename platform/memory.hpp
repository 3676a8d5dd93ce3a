// Real-mode address space of the virtual PC: 1 MiB plus the 64 KiB that
// segment FFFF reaches beyond it, addressed by far pointers
// (platform/api/far_ptr.hpp) and by the program's huge pointers
// (platform/api/huge_ptr.hpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/api/far_ptr.hpp"

namespace pc {

class Memory {
 public:
  // FFFF:FFFF is the highest byte a real-mode program can address.
  static constexpr uint32_t kSize = 0x10FFF0;

  Memory();

  // Every byte is read and written as a relaxed atomic: the timer
  // interrupt and the foreground share memory unguarded, exactly as they do
  // on the real machine, without a data race in the host program.
  uint8_t read(uint32_t linear) const {
    return std::atomic_ref(bytes_.get()[wrap(linear)]).load(std::memory_order_relaxed);
  }
  void write(uint32_t linear, uint8_t value) {
    std::atomic_ref(bytes_.get()[wrap(linear)]).store(value, std::memory_order_relaxed);
  }
  // The byte itself, for a huge pointer's reference to it.
  uint8_t& at(uint32_t linear) { return bytes_.get()[wrap(linear)]; }
  uint16_t readWord(uint32_t linear) const;
  void writeWord(uint32_t linear, uint16_t value);
  FarPtr readFarPtr(uint32_t linear) const;
  void writeFarPtr(uint32_t linear, FarPtr p);
  void fill(uint32_t linear, uint32_t count, uint8_t value);
  // `count` bytes from `from` to `to`, one at a time, the lowest first or
  // the highest first, with what that means where the areas overlap; and
  // `count` bytes from `from` to `to` in reverse order, each with its bits
  // reversed (the areas must not overlap). The caller holds the CPU lock, so
  // that no timer tick sees the bytes half done.
  void copy(uint32_t to, uint32_t from, uint32_t count, bool lowestFirst);
  void reverseBits(uint32_t to, uint32_t from, uint32_t count);
  // How many times fill, copy and reverseBits have run: whoever keeps a
  // copy of some bytes that change only through them (the editor's
  // recording, by its block operations) need look at the bytes again only
  // when the count has moved.
  uint64_t bulkWrites() const { return bulkWrites_.load(std::memory_order_relaxed); }
  // `count` bytes from `linear` into `out`, from `in` to `linear`, and
  // whether they equal `data`: for the host's copies of the editor's
  // state, taken and put back under the CPU lock. `store` is no bulk write.
  void load(uint32_t linear, uint32_t count, uint8_t* out) const;
  void store(uint32_t linear, uint32_t count, const uint8_t* in);
  bool equals(uint32_t linear, uint32_t count, const uint8_t* data) const;

 private:
  // Addresses past FFFF:FFFF do not exist; they wrap around the 1 MiB space
  // the way they do with the A20 line off.
  static uint32_t wrap(uint32_t linear) { return linear < kSize ? linear : linear & 0xFFFFF; }
  // Whether `count` bytes from `linear` lie in the address space without
  // wrapping, so that they can be handled as one run of bytes.
  static bool whole(uint32_t linear, uint32_t count) {
    return linear < kSize && count <= kSize - linear;
  }
  // The bytes as plain bytes, for bulk work under the CPU lock.
  uint8_t* raw(uint32_t linear) { return bytes_.get() + linear; }
  const uint8_t* raw(uint32_t linear) const { return bytes_.get() + linear; }

  struct Free {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  // Zeroed by the allocator: pages the machine never touches are never
  // written, so the machine is ready at once.
  std::unique_ptr<uint8_t, Free> bytes_;
  std::atomic<uint64_t> bulkWrites_{0};
};

}  // namespace pc
