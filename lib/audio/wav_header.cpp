#include "lib/audio/wav_header.hpp"

#include <string_view>

namespace malvix::audio {

namespace {

bool idAt(std::span<const uint8_t> head, std::size_t at, std::string_view id) {
  if (head.size() < at + id.size()) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (head[at + i] != static_cast<uint8_t>(id[i])) return false;
  }
  return true;
}

// A little-endian number of `bytes` bytes at `at` (the caller checks that
// they are there).
uint64_t littleAt(std::span<const uint8_t> head, std::size_t at, std::size_t bytes) {
  uint64_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | head[at + i];
  return value;
}

constexpr std::size_t kRiffHead = 12;  // "RIFF", size, "WAVE"
constexpr std::size_t kChunkHead = 8;  // id, size
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;

}  // namespace

std::optional<WavHeader> readWavHeader(std::span<const uint8_t> head) {
  const bool riff = idAt(head, 0, "RIFF");
  if (!(riff || idAt(head, 0, "RF64") || idAt(head, 0, "BW64")) || !idAt(head, 8, "WAVE")) {
    return std::nullopt;
  }
  WavHeader header;
  std::optional<uint64_t> ds64Data;
  // The chunks one after the other, each padded to an even size, up to the
  // sound's own or the end of what was read.
  for (uint64_t at = kRiffHead; at + kChunkHead <= head.size();) {
    const auto chunk = static_cast<std::size_t>(at);
    const uint64_t size = littleAt(head, chunk + 4, 4);
    const std::size_t body = chunk + kChunkHead;
    if (idAt(head, chunk, "fmt ") && body + 8 <= head.size()) {
      header.channels = static_cast<uint16_t>(littleAt(head, body + 2, 2));
      header.sampleRate = static_cast<uint32_t>(littleAt(head, body + 4, 4));
    } else if (idAt(head, chunk, "ds64") && !riff && body + 16 <= head.size()) {
      ds64Data = littleAt(head, body + 8, 8);
    } else if (idAt(head, chunk, "data")) {
      header.dataStart = body;
      if (size != kSizeInDs64) {
        header.dataBytes = size;
      } else if (ds64Data) {
        header.dataBytes = ds64Data;
      }
      break;
    }
    at = body + size + (size & 1);
  }
  return header;
}

std::string wavHeaderDamage(const WavHeader& header) {
  if (header.sampleRate == 0u) return "it gives no sample rate";
  if (header.channels == 0u) return "it gives no channels";
  return {};
}

uint64_t wavBytesMissing(const WavHeader& header, uint64_t fileSize) {
  if (!header.dataStart || !header.dataBytes) return 0;
  const uint64_t there = fileSize > *header.dataStart ? fileSize - *header.dataStart : 0;
  return *header.dataBytes > there ? *header.dataBytes - there : 0;
}

}  // namespace malvix::audio
