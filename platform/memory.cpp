/*
 * Backs the address space with one zero-filled allocation and builds word, far-pointer and bulk
 * operations on the per-byte atomic read and write. Each bulk operation takes a memset, memmove,
 * memcpy or memcmp path when its whole run lies inside the space. Otherwise it goes byte by byte
 * through read and write, which wrap each address separately. fill, copy and reverseBits raise the
 * bulk-write count; load, store and equals do not.
 */
#include "platform/memory.hpp"

#include <array>
#include <cstring>
#include <new>

namespace pc {

Memory::Memory() : bytes_(static_cast<uint8_t*>(std::calloc(kSize, 1))) {
  if (!bytes_) throw std::bad_alloc();
}

uint16_t Memory::readWord(uint32_t linear) const {
  // Little-endian: 0x34 at linear and 0x12 at linear+1 read as 0x1234. Each byte wraps on its own,
  // so a word at the last byte takes its high byte from the wrapped address.
  return static_cast<uint16_t>(read(linear) | (read(linear + 1) << 8));
}

void Memory::writeWord(uint32_t linear, uint16_t value) {
  write(linear, static_cast<uint8_t>(value & 0xFF));
  write(linear + 1, static_cast<uint8_t>(value >> 8));
}

FarPtr Memory::readFarPtr(uint32_t linear) const {
  // Offset word first, then segment word.
  return FarPtr{readWord(linear), readWord(linear + 2)};
}

void Memory::writeFarPtr(uint32_t linear, FarPtr p) {
  writeWord(linear, p.off);
  writeWord(linear + 2, p.seg);
}

static_assert(std::atomic_ref<uint8_t>::is_always_lock_free,
              "a memory byte is read and written as an atomic without a lock");

void Memory::fill(uint32_t linear, uint32_t count, uint8_t value) {
  bulkWrites_.fetch_add(1, std::memory_order_relaxed);
  if (whole(linear, count)) {
    std::memset(raw(linear), value, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) write(linear + i, value);
}

void Memory::copy(uint32_t to, uint32_t from, uint32_t count, bool lowestFirst) {
  bulkWrites_.fetch_add(1, std::memory_order_relaxed);
  // Lowest first towards lower addresses, highest first towards higher ones,
  // or areas apart: each byte is read before it is overwritten, which is
  // what memmove does.
  const bool apart = to >= from ? to - from >= count : from - to >= count;
  // memmove matches the loop only when every byte is read before being overwritten. From 100 to
  // 101, count 4, lowest first: that fails, so the loop copies byte 100 into 101 through 104.
  const bool asMemmove = apart || (lowestFirst ? to <= from : to >= from);
  if (asMemmove && whole(to, count) && whole(from, count)) {
    std::memmove(raw(to), raw(from), count);
    return;
  }
  // Otherwise (a pattern repeated through the overlap, or across the wrap)
  // byte by byte, as the loop goes.
  if (lowestFirst) {
    for (uint32_t i = 0; i < count; ++i) write(to + i, read(from + i));
  } else {
    for (uint32_t i = count; i-- > 0;) write(to + i, read(from + i));
  }
}

namespace {

// Each byte with its bit order reversed, e.g. 0x01 to 0x80 and 0x03 to 0xC0.
constexpr std::array<uint8_t, 256> kBitsReversed = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
    table[b] = static_cast<uint8_t>(r);
  }
  return table;
}();

}  // namespace

void Memory::reverseBits(uint32_t to, uint32_t from, uint32_t count) {
  bulkWrites_.fetch_add(1, std::memory_order_relaxed);
  if (whole(to, count) && whole(from, count)) {
    const uint8_t* in = raw(from) + count;
    uint8_t* out = raw(to);
    // The source is read from its end backward: bytes 0x01, 0x02 come out as 0x40, 0x80.
    for (uint32_t i = 0; i < count; ++i) out[i] = kBitsReversed[*--in];
    return;
  }
  // Same order as the fast path, but through the wrapping accessors.
  for (uint32_t i = 0; i < count; ++i) write(to + i, kBitsReversed[read(from + count - 1 - i)]);
}

void Memory::load(uint32_t linear, uint32_t count, uint8_t* out) const {
  if (count == 0) return;  // `out` may be null then
  if (whole(linear, count)) {
    std::memcpy(out, raw(linear), count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) out[i] = read(linear + i);
}

void Memory::store(uint32_t linear, uint32_t count, const uint8_t* in) {
  if (count == 0) return;
  if (whole(linear, count)) {
    std::memcpy(raw(linear), in, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) write(linear + i, in[i]);
}

bool Memory::equals(uint32_t linear, uint32_t count, const uint8_t* data) const {
  // An empty run matches anything, and `data` is not read.
  if (count == 0) return true;
  if (whole(linear, count)) return std::memcmp(raw(linear), data, count) == 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (read(linear + i) != data[i]) return false;
  }
  return true;
}

}  // namespace pc
