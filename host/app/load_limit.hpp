// How much of a recording the editor needs to be given. The program loads
// at most the first 420,394 bytes of any file: Load_Voice takes a buffer of
// all free far memory but 32,767 bytes and fills nine tenths of it. Over
// the largest machine's far heap (640 KiB, 499,952 bytes free) that rule
// gives kMostLoaded; the program has taken the mouse driver's state block
// first, which leaves it 72 bytes less. A file longer than kMostLoaded
// loads exactly as its first kMostLoaded bytes alone do: the buffer is all
// free memory but the reserve for both (half again either length is more
// than there is), and nine tenths of it are less than either length.
#pragma once

#include <cstdint>

namespace host {

inline constexpr uint64_t kMostLoaded = 420466;

// What is kept of a stream (a pipe, standard input), from what its first
// bytes show it to be.
struct StreamKeeping {
  bool inMemory = true;  // in a memory file; else in a temporary file
  uint64_t bytes = 0;    // its first bytes kept; the rest is read only to count it
};
// A voice file's first `mostLoaded` bytes, in memory: the program sees
// nothing past them. All of an audio stream, in a temporary file: its
// conversion needs the whole sound (the filters run back from its end, the
// level is set by the loudest of all its samples).
StreamKeeping streamKeeping(bool audio, uint64_t mostLoaded);

// The most the program's buffer holds, for the recovery journal's check:
// Load_Voice takes all free far memory but its reserve, or half again the
// file's length when that is less. `freeAtStart` is the far heap's
// largest free block of the machine as built, before the program takes
// its first block; `fileBytes` the length of the file presented.
struct BufferBounds {
  uint64_t memory = 0;  // all free far memory but the reserve
  uint64_t file = 0;    // half again the file's length
};
BufferBounds bufferBounds(uint64_t freeAtStart, uint64_t fileBytes);

}  // namespace host
