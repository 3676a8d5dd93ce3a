#include "lib/audio/sample_rate.hpp"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "lib/audio/wav_header.hpp"

namespace malvix::audio {

namespace {

bool idAt(std::span<const uint8_t> head, std::size_t at, std::string_view id) {
  if (head.size() < at + id.size()) return false;
  return std::string_view(reinterpret_cast<const char*>(head.data() + at), id.size()) == id;
}

// A big-endian number of `bytes` bytes at `at` (the caller checks that they
// are there).
uint64_t bigAt(std::span<const uint8_t> head, std::size_t at, std::size_t bytes) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | head[at + i];
  return value;
}

// The 80-bit extended float at `at`: a sign, a 15-bit exponent biased by
// 16383 and a 64-bit mantissa whose top bit is the integer's.
long double extendedAt(std::span<const uint8_t> head, std::size_t at) {
  const auto top = static_cast<uint16_t>(bigAt(head, at, 2));
  const uint64_t mantissa = bigAt(head, at + 2, 8);
  const bool negative = (top & 0x8000u) != 0;
  const int exponent = top & 0x7FFF;
  long double value = 0;
  if (exponent == 0x7FFF) {
    constexpr uint64_t kFraction = 0x7FFF'FFFF'FFFF'FFFFu;
    value = (mantissa & kFraction) == 0 ? INFINITY : NAN;
  } else {
    value = std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -value : value;
}

constexpr std::size_t kFormHead = 12;   // "FORM", size, "AIFF" or "AIFC"
constexpr std::size_t kChunkHead = 8;   // id, size
constexpr std::size_t kRateInComm = 8;  // after channels, frames and sample size

// A rate as the user reads it: whole hertz, or a power of ten past that.
std::string hertz(long double rate) {
  char text[64];
  std::snprintf(text, sizeof text, rate < 1e15L ? "%.0Lf Hz" : "%.3Lg Hz", rate);
  return text;
}

}  // namespace

std::string sampleRateProblem(long double rate) {
  if (std::isnan(rate)) return "its header gives a sample rate that is not a number";
  if (std::isinf(rate)) return "its header gives an infinite sample rate";
  if (rate < 1) return "its header is damaged: it gives no sample rate";
  if (rate > kMostSampleRate) {
    return "its sample rate, " + hertz(rate) + ", is more than the " + hertz(kMostSampleRate) +
           " an input may have";
  }
  return {};
}

std::optional<long double> aiffSampleRate(std::span<const uint8_t> head) {
  if (!idAt(head, 0, "FORM") || !(idAt(head, 8, "AIFF") || idAt(head, 8, "AIFC"))) {
    return std::nullopt;
  }
  for (uint64_t at = kFormHead; at + kChunkHead <= head.size();) {
    const auto chunk = static_cast<std::size_t>(at);
    const uint64_t size = bigAt(head, chunk + 4, 4);
    const std::size_t body = chunk + kChunkHead;
    if (idAt(head, chunk, "COMM")) {
      if (body + kRateInComm + 10 > head.size()) return std::nullopt;
      return extendedAt(head, body + kRateInComm);
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

std::string headerSampleRateProblem(std::span<const uint8_t> head) {
  if (const std::optional<long double> rate = aiffSampleRate(head)) {
    return sampleRateProblem(*rate);
  }
  if (const std::optional<WavHeader> wav = readWavHeader(head); wav && wav->sampleRate) {
    return sampleRateProblem(*wav->sampleRate);
  }
  return {};
}

}  // namespace malvix::audio
