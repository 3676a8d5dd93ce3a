/*
 * Writes the voice bytes a sound was rendered from into that sound's WAV or FLAC file, and reads
 * them back only while the file still holds that rendering. The chunk body is a little-endian
 * header (version, header size, clocks per sample, rate, check, frames, byte count) followed by
 * the bytes. A WAV carries it as a chunk of its own, a FLAC as an APPLICATION metadata block.
 * Reading goes through Source, over memory or a descriptor, walks the container's chunks or
 * blocks, and hands the parsed chunk to matching, which compares rate, frames and check against
 * the file.
 */
#include "lib/render/voice_chunk.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/api/voice_format.hpp"

namespace malvix::render {
namespace {

// Little-endian, as RIFF fields are. Only the low 16 bits of `v` are kept.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Low half first, so a 64-bit value becomes eight little-endian bytes.
void put64(std::vector<uint8_t>& out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}

// Little-endian read of `n` bytes at `at`: the loop runs from the last byte down, so bytes 34 12
// give 0x1234. Nothing here checks bounds.
uint64_t get(std::span<const uint8_t> b, std::size_t at, std::size_t n) {
  uint64_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | b[at + i];
  return v;
}
// Big-endian, as FLAC block headers are: bytes 01 02 03 give 0x010203.
uint64_t getBig(std::span<const uint8_t> b, std::size_t at, std::size_t n) {
  uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | b[at + i];
  return v;
}
// False when the buffer is too short, so an empty vector from a failed read matches no tag.
bool tagAt(std::span<const uint8_t> b, std::size_t at, std::string_view tag) {
  return at + tag.size() <= b.size() && std::memcmp(b.data() + at, tag.data(), tag.size()) == 0;
}

// The chunk's bytes when its rendering is the sound's: rate and frames,
// and the check when it gives one (`check` computes the sound's).
std::optional<std::vector<uint8_t>> matching(std::optional<VoiceChunk> chunk, RenderedAs sound,
                                             const std::function<uint32_t()>& check) {
  // A chunk with a different rate or frame count describes another rendering, so its bytes are not
  // returned.
  if (!chunk || chunk->as.rate != sound.rate || chunk->as.frames != sound.frames) {
    return std::nullopt;
  }
  // A check of 0 means the chunk gives none. `check` is called only otherwise, which spares a WAV
  // a CRC pass over its data.
  if (chunk->as.check != 0 && chunk->as.check != check()) return std::nullopt;
  return std::move(chunk->voice);
}

// A file's bytes, read where they are asked for: from memory or with pread.
class Source {
 public:
  // The span is not copied, so the bytes must outlive the Source.
  explicit Source(std::span<const uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}
  // The descriptor is only read with pread, never closed, and its offset is left alone.
  Source(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const { return size_; }
  // `n` bytes at `at`; empty when the file holds fewer there.
  std::vector<uint8_t> at(uint64_t at, uint64_t n) const {
    // Written as `n > size_ - at` so that `at + n` cannot overflow.
    if (at > size_ || n > size_ - at) return {};
    if (fd_ < 0) {
      const auto part = bytes_.subspan(at, n);
      return {part.begin(), part.end()};
    }
    std::vector<uint8_t> out(n);
    // A short read continues where it stopped. A read that ends the file or fails gives an empty
    // result, as if the file held fewer bytes.
    for (uint64_t done = 0; done < n;) {
      const ssize_t got = ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return {};
      done += static_cast<uint64_t>(got);
    }
    return out;
  }

 private:
  std::span<const uint8_t> bytes_;
  int fd_ = -1;
  uint64_t size_;
};

// A WAV file: its chunks walked from the first after "WAVE"; the data
// chunk's size from ds64 in an RF64 file.
std::optional<std::vector<uint8_t>> wavVoiceBits(const Source& f) {
  // In RF64 the 32-bit data size is not used once ds64 has given one. The ds64 body begins with
  // the RIFF size and then the data size, 8 bytes each, hence offset 8.
  const bool rf64 = tagAt(f.at(0, 4), 0, "RF64");
  std::optional<uint64_t> dataSize;
  uint64_t dataAt = 0;
  std::optional<uint32_t> rate;
  std::optional<VoiceChunk> chunk;
  // Chunks begin at 12, after the tag, the 4-byte size and "WAVE". A header that cannot be read
  // ends the walk.
  for (uint64_t at = 12;;) {
    const std::vector<uint8_t> head = f.at(at, 8);
    if (head.empty()) break;
    uint64_t size = get(head, 4, 4);
    const uint64_t body = at + 8;
    if (tagAt(head, 0, "ds64") && size >= 16) {
      const std::vector<uint8_t> ds64 = f.at(body, 16);
      if (!ds64.empty()) dataSize = get(ds64, 8, 8);
    }
    if (tagAt(head, 0, "data")) {
      // A RIFF file, or an RF64 file with no ds64 before the data chunk, uses the chunk's own
      // 32-bit size.
      if (!rf64 || !dataSize) dataSize = size;
      // The skip past the data chunk then uses the 64-bit length.
      size = *dataSize;
      dataAt = body;
    }
    if (tagAt(head, 0, "fmt ") && size >= 16) {
      // 16-bit mono PCM, as this program renders.
      const std::vector<uint8_t> fmt = f.at(body, 16);
      // Format tag 1 (PCM), one channel and 16 bits per sample at offset 14, with the rate at
      // offset 4. Any other format leaves `rate` empty, so the file gives no bits.
      if (!fmt.empty() && get(fmt, 0, 2) == 1 && get(fmt, 2, 2) == 1 && get(fmt, 14, 2) == 16) {
        rate = static_cast<uint32_t>(get(fmt, 4, 4));
      }
    }
    // A chunk running past the end stops the walk. `body` is clamped so the subtraction cannot
    // wrap.
    if (size > f.size() - std::min(body, f.size())) break;
    if (tagAt(head, 0, kVoiceChunkId)) chunk = parseVoiceChunk(f.at(body, size));
    // Chunks are padded to even length, so a chunk of size 5 at 12 moves the walk to 12 + 8 + 5 +
    // 1 = 26.
    at = body + size + (size & 1);
  }
  if (!dataSize || !rate) return std::nullopt;
  // CRC-32 of the data chunk in 64 KiB reads, carrying the CRC from read to read, so a file on a
  // descriptor is never read whole.
  const auto check = [&] {
    uint32_t crc = 0;
    constexpr uint64_t kBlock = 1 << 16;
    for (uint64_t done = 0; done < *dataSize; done += kBlock) {
      crc = crc32(f.at(dataAt + done, std::min(kBlock, *dataSize - done)), crc);
    }
    return crc;
  };
  // 16-bit mono, so frames are data bytes / 2: 88200 bytes give 44100 frames.
  return matching(std::move(chunk), {*rate, *dataSize / 2}, check);
}

// A FLAC file: its metadata blocks walked from STREAMINFO to the last.
std::optional<std::vector<uint8_t>> flacVoiceBits(const Source& f) {
  std::optional<RenderedAs> sound;
  uint32_t md5Check = 0;
  std::optional<VoiceChunk> chunk;
  // Blocks begin at 4, after "fLaC". Each header is a last-block flag with a 7-bit type, then a
  // 24-bit big-endian size.
  uint64_t at = 4;
  for (bool last = false; !last;) {
    const std::vector<uint8_t> head = f.at(at, 4);
    if (head.empty()) break;
    last = (head[0] & 0x80) != 0;
    const unsigned type = head[0] & 0x7F;
    const uint64_t size = getBig(head, 1, 3);
    const uint64_t body = at + 4;
    if (type == 0 && size >= 18) {
      // STREAMINFO: 20 bits of rate, 3 of channels, 5 of bits, 36 of samples.
      // Then the MD5 signature of the samples.
      const std::vector<uint8_t> info = f.at(body + 10, 24);
      // Offset 10 skips the block and frame size limits, and the 24 bytes read are 8 packed bytes
      // plus the 16-byte MD5 signature.
      if (!info.empty()) {
        // The rate is the top 20 bits (>> 44) and the sample count the low 36 bits. Channels and
        // bits per sample are not checked.
        const uint64_t packed = getBig(info, 0, 8);
        sound = RenderedAs{static_cast<uint32_t>(packed >> 44), packed & 0xFFFFFFFFFull};
        // The CRC-32 of the MD5 signature stands for the decoded samples without decoding them.
        md5Check = crc32(std::span(info).subspan(8, 16));
      }
    }
    // Type 2 is an APPLICATION block: a 4-byte application id, here kVoiceChunkId, then the chunk
    // body.
    if (type == 2 && size >= 4) {
      const std::vector<uint8_t> block = f.at(body, size);
      if (tagAt(block, 0, kVoiceChunkId)) {
        chunk = parseVoiceChunk(std::span<const uint8_t>(block).subspan(4));
      }
    }
    // The walk ends after the block flagged last, or when a header cannot be read.
    at = body + size;
  }
  if (!sound) return std::nullopt;
  return matching(std::move(chunk), *sound, [md5Check] { return md5Check; });
}

std::optional<std::vector<uint8_t>> voiceBitsOf(const Source& f) {
  const std::vector<uint8_t> head = f.at(0, 12);
  if ((tagAt(head, 0, "RIFF") || tagAt(head, 0, "RF64")) && tagAt(head, 8, "WAVE")) {
    return wavVoiceBits(f);
  }
  if (tagAt(f.at(0, 4), 0, "fLaC")) return flacVoiceBits(f);
  return std::nullopt;
}

}  // namespace

// The reflected CRC-32 with polynomial 0xEDB88320. Passing an earlier result in as `crc` continues
// it: crc32(b, crc32(a)) is the CRC of a then b, which the 64 KiB loop relies on.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Inverting on the way in and out is what lets a finished CRC be passed back in.
  crc = ~crc;
  for (const uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Offsets 0, 2, 4, 8, 12, 16 and 24, which parseVoiceChunk reads back.
std::vector<uint8_t> voiceChunkHead(uint64_t count, RenderedAs as) {
  std::vector<uint8_t> out;
  out.reserve(kVoiceChunkHeadSize);
  put16(out, kVoiceChunkVersion);
  put16(out, kVoiceChunkHeadSize);
  put32(out, pc::kVoiceClocksPerSample);
  put32(out, as.rate);
  put32(out, as.check);
  put64(out, as.frames);
  put64(out, count);
  return out;
}

// The 8-byte id and size, the body, and a pad byte when the body is odd: a body of 33 takes 42
// bytes.
uint64_t wavVoiceChunkSize(uint64_t count) {
  const uint64_t body = kVoiceChunkHeadSize + count;
  return 8 + body + (body & 1);
}

std::vector<uint8_t> wavVoiceChunk(std::span<const uint8_t> voice, RenderedAs as) {
  std::vector<uint8_t> out(kVoiceChunkId, kVoiceChunkId + 4);
  // The size counts the body without the pad byte, as RIFF sizes do.
  put32(out, static_cast<uint32_t>(kVoiceChunkHeadSize + voice.size()));
  const std::vector<uint8_t> head = voiceChunkHead(voice.size(), as);
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), voice.begin(), voice.end());
  if (out.size() % 2 != 0) out.push_back(0);
  return out;
}

std::optional<VoiceChunk> parseVoiceChunk(std::span<const uint8_t> body) {
  if (body.size() < kVoiceChunkHeadSize || get(body, 0, 2) != kVoiceChunkVersion) {
    return std::nullopt;
  }
  // The bytes start after the header size the chunk states, so fields past the known ones are
  // skipped.
  const uint64_t head = get(body, 2, 2);
  const uint64_t count = get(body, 24, 8);
  // `head <= body.size()` is tested first so `body.size() - head` cannot wrap. Bits timed at
  // another clocks-per-sample would render differently and are refused.
  if (head < kVoiceChunkHeadSize || head > body.size() || count > body.size() - head ||
      get(body, 4, 4) != pc::kVoiceClocksPerSample) {
    return std::nullopt;
  }
  VoiceChunk chunk;
  // RenderedAs is ordered rate, frames, check, unlike the header's rate, check, frames.
  chunk.as = {static_cast<uint32_t>(get(body, 8, 4)), get(body, 16, 8),
              static_cast<uint32_t>(get(body, 12, 4))};
  const auto voice = body.subspan(head, count);
  chunk.voice.assign(voice.begin(), voice.end());
  return chunk;
}

std::optional<std::vector<uint8_t>> voiceBitsOfFile(std::span<const uint8_t> file) {
  return voiceBitsOf(Source(file));
}

std::optional<std::vector<uint8_t>> voiceBitsOfFile(int fd) {
  struct stat st {};
  // Only a regular file has a size pread can rely on, so a pipe gives nothing.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return voiceBitsOf(Source(fd, static_cast<uint64_t>(st.st_size)));
}

bool addFlacVoiceBlock(std::vector<uint8_t>& flac, std::span<const uint8_t> voice, RenderedAs as) {
  // The block counts the 4-byte id with the header and bytes, and its size must fit 24 bits.
  // STREAMINFO must be the first block, type 0, with its 34-byte body starting at 8.
  const uint64_t size = 4 + kVoiceChunkHeadSize + voice.size();
  // STREAMINFO comes first: its MD5 signature, 18 bytes into its body.
  if (!tagAt(flac, 0, "fLaC") || size > 0xFFFFFF || flac.size() < 8 + 34 || (flac[4] & 0x7F) != 0) {
    return false;
  }
  // The same check flacVoiceBits computes from the MD5 signature, 18 bytes into STREAMINFO's body.
  as.check = crc32(std::span(flac).subspan(8 + 18, 16));
  std::size_t at = 4;
  // Walks to the block flagged last, giving up on a header or block that runs past the end.
  for (;;) {
    if (at + 4 > flac.size()) return false;
    const std::size_t next = at + 4 + getBig(flac, at + 1, 3);
    if (next > flac.size()) return false;
    if ((flac[at] & 0x80) != 0) break;
    at = next;
  }
  flac[at] &= 0x7F;  // no longer the last block
  // Type 2 with the last flag set, so the new block takes over as the last one.
  std::vector<uint8_t> block{0x80 | 2, static_cast<uint8_t>(size >> 16),
                             static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
  block.insert(block.end(), kVoiceChunkId, kVoiceChunkId + 4);
  const std::vector<uint8_t> head = voiceChunkHead(voice.size(), as);
  block.insert(block.end(), head.begin(), head.end());
  block.insert(block.end(), voice.begin(), voice.end());
  // Inserted right after the old last block, which is where the audio frames began.
  const std::size_t end = at + 4 + getBig(flac, at + 1, 3);
  flac.insert(flac.begin() + static_cast<std::ptrdiff_t>(end), block.begin(), block.end());
  return true;
}

}  // namespace malvix::render
