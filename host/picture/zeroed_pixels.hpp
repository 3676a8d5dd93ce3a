// Pixel buffers that start as zeros without being written: the allocator
// takes its memory zeroed from calloc, which for buffers of a picture's
// size hands out fresh pages of the system's zeros, and a value made
// without a value is left as it is. A buffer of the window's size is
// then ready at once, and its pages are first touched by the picture
// drawn into them, not by a pass that only clears them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace host {

template <typename T>
struct ZeroedAllocator {
  using value_type = T;  // NOLINT(readability-identifier-naming): the allocator's name

  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>& /*other*/) {}  // NOLINT: rebinding converts implicitly

  T* allocate(std::size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t /*n*/) { std::free(p); }

  // A value made without a value is the zero calloc left; any other is
  // made as usual.
  template <typename U>
  void construct(U* /*p*/) {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const ZeroedAllocator<U>& /*other*/) const {
    return true;
  }
};

// 0x00RRGGBB pixels, black until drawn.
using ZeroedPixels = std::vector<uint32_t, ZeroedAllocator<uint32_t>>;

}  // namespace host
