// `unsigned char huge*` as the program holds one: kept normalised (offset
// 0..15), so that 32-bit arithmetic and comparisons across 64 KiB
// boundaries behave as the runtime's huge pointers do. What it points at is
// a byte of the machine's memory, reached through the machine
// (huge_ptr.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/api/far_ptr.hpp"

namespace pc {

// One byte of memory, as the program sees it through a pointer: a relaxed
// atomic, since the timer's handler shares memory with the foreground
// unguarded, as on the real machine.
class MemRef {
 public:
  explicit MemRef(uint8_t& byte) : byte_(&byte) {}
  operator uint8_t() const {  // NOLINT: a byte
    return std::atomic_ref(*byte_).load(std::memory_order_relaxed);
  }
  MemRef& operator=(uint8_t value) {
    std::atomic_ref(*byte_).store(value, std::memory_order_relaxed);
    return *this;
  }
  // Assigning one byte of memory to another copies the value.
  MemRef& operator=(const MemRef& other) {  // NOLINT(bugprone-unhandled-self-assignment)
    std::atomic_ref(*byte_).store(static_cast<uint8_t>(other), std::memory_order_relaxed);
    return *this;
  }
  MemRef(const MemRef&) = default;

 private:
  uint8_t* byte_;
};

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
