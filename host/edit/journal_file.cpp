/*
 * Writes and parses the recovery journal in little-endian. encodeJournal appends the fields in
 * layout order and ends with an FNV-1a checksum of every preceding byte. decodeJournal walks the
 * same order with a bounds-checked Reader and refuses the bytes at the first missing, out-of-range
 * or mismatched field.
 */
#include "host/edit/journal_file.hpp"

#include <algorithm>
#include <array>

namespace host {
namespace {

constexpr std::array<uint8_t, 8> kMagic = {'M', 'L', 'V', 'X', 'J', 'R', 'N', 'L'};
constexpr uint32_t kVersion = 2;

void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  // Writes the low `bytes` bytes of value, least significant first: 0x0102 with 4 bytes gives 02
  // 01 00 00.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads the bytes in order; every read past the end fails, and stays failed.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::optional<uint64_t> number(int size) {
    if (!has(static_cast<std::size_t>(size))) return std::nullopt;
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= uint64_t{bytes_[at_ + i]} << (8 * i);
    at_ += static_cast<std::size_t>(size);
    return value;
  }
  std::optional<std::span<const uint8_t>> take(std::size_t size) {
    if (!has(size)) return std::nullopt;
    const auto part = bytes_.subspan(at_, size);
    at_ += size;
    return part;
  }
  std::size_t at() const { return at_; }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  // Compares against the bytes left rather than computing at_ + size, so a huge size cannot wrap
  // around. at_ only advances after this check, so the subtraction never underflows.
  bool has(std::size_t size) const { return size <= bytes_.size() - at_; }

  std::span<const uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

uint64_t fnv1a64(std::span<const uint8_t> bytes, uint64_t hash) {
  for (const uint8_t b : bytes) {
    hash ^= b;
    // This is the 64-bit FNV prime; the default starting hash is the FNV offset basis.
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::vector<uint8_t> encodeJournal(const Journal& journal) {
  const std::vector<uint8_t> none;
  const std::vector<uint8_t>& recording = journal.state.recording ? *journal.state.recording : none;
  std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
  out.reserve(kJournalOverhead + journal.input.path.size() + recording.size());
  put(out, kVersion, 4);
  put(out, journal.input.size, 8);
  put(out, journal.input.hash, 8);
  put(out, journal.input.path.size(), 4);
  out.insert(out.end(), journal.input.path.begin(), journal.input.path.end());
  put(out, recording.size(), 4);
  // Each mark is written as its uint32 bit pattern, and decodeJournal casts it back, so negative
  // marks survive the round trip.
  for (const int32_t mark : journal.state.marks) put(out, static_cast<uint32_t>(mark), 4);
  out.insert(out.end(), recording.begin(), recording.end());
  put(out, static_cast<uint64_t>(journal.input.modified), 8);
  put(out, journal.input.inode, 8);
  put(out, journal.part ? 1 : 0, 4);
  put(out, fnv1a64(out), 8);
  return out;
}

std::optional<Journal> decodeJournal(std::span<const uint8_t> bytes) {
  Reader in(bytes);
  const auto magic = in.take(kMagic.size());
  if (!magic || !std::equal(magic->begin(), magic->end(), kMagic.begin())) return std::nullopt;
  if (in.number(4) != kVersion) return std::nullopt;
  Journal journal;
  const auto size = in.number(8);
  const auto hash = in.number(8);
  const auto pathLength = in.number(4);
  // An empty path or one longer than kMaxJournalPath is refused before any of its bytes are taken.
  if (!pathLength || *pathLength == 0 || *pathLength > kMaxJournalPath) return std::nullopt;
  const auto path = in.take(*pathLength);
  const auto length = in.number(4);
  if (!path || !length || *length > kMaxJournalRecording) return std::nullopt;
  for (int32_t& mark : journal.state.marks) {
    const auto value = in.number(4);
    if (!value) return std::nullopt;
    mark = static_cast<int32_t>(static_cast<uint32_t>(*value));
  }
  const auto recording = in.take(*length);
  const auto modified = in.number(8);
  const auto inode = in.number(8);
  const auto flags = in.number(4);
  // A flag this version does not know is a journal it cannot read.
  if (!recording || !modified || !inode || !flags || *flags > 1 || in.left() != 8) {
    return std::nullopt;
  }
  journal.part = *flags == 1;
  // in.at() now stands exactly 8 bytes before the end, so the sum covers every byte before the
  // stored checksum: with P=10 and L=0, the first 90 of 98 bytes.
  const uint64_t sum = fnv1a64(bytes.first(in.at()));
  if (in.number(8) != sum) return std::nullopt;
  journal.input = JournalInput{std::string(path->begin(), path->end()), *size, *hash,
                               static_cast<int64_t>(*modified), *inode};
  journal.state.recording =
      std::make_shared<const std::vector<uint8_t>>(recording->begin(), recording->end());
  return journal;
}

}  // namespace host
