// Real-mode address space of the virtual PC: 1 MiB plus the 64 KiB that
// segment FFFF reaches beyond it. Far pointers are (segment, offset) pairs;
// huge pointers are kept normalised (offset 0..15) and support 32-bit byte
// arithmetic across 64 KiB boundaries.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace pc {

// A far pointer as it lies in memory: offset word first, then segment word.
struct FarPtr {
  uint16_t off = 0;
  uint16_t seg = 0;
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

constexpr FarPtr MK_FP(uint16_t seg, uint16_t off) {
  return FarPtr{off, seg};
}
constexpr uint16_t FP_SEG(FarPtr p) {
  return p.seg;
}
constexpr uint16_t FP_OFF(FarPtr p) {
  return p.off;
}

// Linear address of a far pointer (without the 1 MiB wrap).
constexpr uint32_t linearAddress(FarPtr p) {
  return (uint32_t{p.seg} << 4) + p.off;
}

class Memory {
 public:
  // FFFF:FFFF is the highest byte a real-mode program can address.
  static constexpr uint32_t kSize = 0x10FFF0;

  Memory();

  // Every byte is a relaxed atomic: the timer interrupt and the foreground
  // share memory unguarded, exactly as they do on the real machine, without
  // a data race in the host program.
  uint8_t read(uint32_t linear) const {
    return bytes_[wrap(linear)].load(std::memory_order_relaxed);
  }
  void write(uint32_t linear, uint8_t value) {
    bytes_[wrap(linear)].store(value, std::memory_order_relaxed);
  }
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
  // The bytes as plain bytes, for bulk work under the CPU lock: a relaxed
  // atomic byte is a byte (checked in memory.cpp).
  uint8_t* raw(uint32_t linear) { return reinterpret_cast<uint8_t*>(bytes_.get()) + linear; }
  const uint8_t* raw(uint32_t linear) const {
    return reinterpret_cast<const uint8_t*>(bytes_.get()) + linear;
  }

  std::unique_ptr<std::atomic<uint8_t>[]> bytes_;
  std::atomic<uint64_t> bulkWrites_{0};
};

// One byte of memory, as the program sees it through a pointer.
class MemRef {
 public:
  MemRef(Memory& memory, uint32_t linear) : memory_(&memory), linear_(linear) {}
  operator uint8_t() const { return memory_->read(linear_); }  // NOLINT: behaves like a byte
  MemRef& operator=(uint8_t value) {
    memory_->write(linear_, value);
    return *this;
  }
  // Assigning one byte of memory to another copies the value.
  MemRef& operator=(const MemRef& other) {  // NOLINT(bugprone-unhandled-self-assignment)
    memory_->write(linear_, static_cast<uint8_t>(other));
    return *this;
  }
  MemRef(const MemRef&) = default;

 private:
  Memory* memory_;
  uint32_t linear_;
};

// `unsigned char huge*`: always normalised, so that 32-bit arithmetic and
// comparisons behave as the runtime's huge pointers do.
class HugePtr {
 public:
  HugePtr() = default;
  HugePtr(std::nullptr_t) {}  // NOLINT: a null huge pointer
  explicit HugePtr(FarPtr p) : linear_(linearAddress(p)) {}

  static HugePtr fromLinear(uint32_t linear) {
    HugePtr p;
    p.linear_ = linear;
    return p;
  }

  FarPtr far() const {
    return FarPtr{static_cast<uint16_t>(linear_ & 0xF), static_cast<uint16_t>(linear_ >> 4)};
  }
  uint16_t seg() const { return far().seg; }
  uint16_t off() const { return far().off; }
  uint32_t linear() const { return linear_; }
  bool isNull() const { return linear_ == 0; }
  explicit operator bool() const { return !isNull(); }

  HugePtr operator+(int32_t n) const { return fromLinear(linear_ + static_cast<uint32_t>(n)); }
  HugePtr operator-(int32_t n) const { return fromLinear(linear_ - static_cast<uint32_t>(n)); }
  HugePtr& operator+=(int32_t n) { return *this = *this + n; }
  HugePtr& operator-=(int32_t n) { return *this = *this - n; }
  HugePtr& operator++() { return *this += 1; }
  HugePtr& operator--() { return *this -= 1; }
  int32_t operator-(HugePtr other) const { return static_cast<int32_t>(linear_ - other.linear_); }
  friend bool operator==(HugePtr, HugePtr) = default;

  MemRef operator*() const;
  MemRef operator[](int32_t i) const;

 private:
  uint32_t linear_ = 0;
};

}  // namespace pc
