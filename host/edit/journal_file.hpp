// The recovery journal's file: the editor's state (recording and marks) and
// the input it was loaded from, so that a run killed with unsaved edits can
// be given them back at the next start for the same input.
//
// Layout, version 2, numbers little-endian:
//   offset     size  what
//   0          8     magic "MLVXJRNL"
//   8          4     version, 2
//   12         8     the input's size in bytes
//   20         8     FNV-1a 64 of the input's first kIdentityHead bytes
//   28         4     P: the length of the input's absolute path, 1..4096
//   32         P     the input's absolute path
//   32+P       4     L: the recording's length (Play_Len), 0..kMaxRecording
//   36+P       24    the six marks, int32 each, in EditorState's order
//   60+P       L     the recording's bytes 0..L-1
//   60+P+L     8     the input's modification time, nanoseconds since 1970
//   68+P+L     8     the input's inode number
//   76+P+L     4     flags: bit 0 set when the recording is the first part
//                    of a longer input (a run whose memory held only that)
//   80+P+L     8     FNV-1a 64 of every byte before it
// Nothing follows: a file of any other length is refused, and so is a
// version 1 journal (its hash was of the whole input: it would never match).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_port.hpp"

namespace host {

// The file the editor's recording came from: "the same path, and the same
// file as far as a bounded read tells" (its size, first bytes, modification
// time and inode), so that even a huge input is known at once.
struct JournalInput {
  std::string path;  // absolute
  uint64_t size = 0;
  uint64_t hash = 0;     // fnv1a64 of its first kIdentityHead bytes
  int64_t modified = 0;  // nanoseconds since 1970
  uint64_t inode = 0;

  bool operator==(const JournalInput&) const = default;
};

struct Journal {
  JournalInput input;
  pc::EditorState state;
  // The recording is the first part of a longer input: its copies are
  // named as a part's, whatever memory it is recovered into.
  bool part = false;
};

inline constexpr std::size_t kMaxJournalPath = 4096;
inline constexpr std::size_t kMaxJournalRecording = std::size_t{1} << 20;
// The bytes of the input hashed for its identity.
inline constexpr std::size_t kIdentityHead = 65536;
// A journal's bytes besides its path and its recording.
inline constexpr std::size_t kJournalOverhead = 88;

// FNV-1a, 64 bits, over `bytes`, continuing from `hash`.
uint64_t fnv1a64(std::span<const uint8_t> bytes, uint64_t hash = 0xcbf29ce484222325ULL);

std::vector<uint8_t> encodeJournal(const Journal& journal);
// The journal in `bytes`; none when they are not one whole journal of a
// version this reads (damaged, cut short, too long, another file).
std::optional<Journal> decodeJournal(std::span<const uint8_t> bytes);

}  // namespace host
