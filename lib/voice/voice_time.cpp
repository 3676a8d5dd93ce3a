#include "lib/voice/voice_time.hpp"

#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/api/voice_format.hpp"

namespace malvix::tools {

namespace {

// Wide enough for any time the parser takes in nanoseconds times the PIT's
// rate: (10^12 h in ns) * 1,193,182 < 2^128.
__extension__ using Wide = unsigned __int128;

// PIT input clocks a byte plays for.
constexpr uint64_t kClocksPerByte = uint64_t{pc::kVoiceClocksPerSample} * pc::kVoiceSamplesPerByte;
constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;
// The most digits a field of a time may have: keeps every sum in Wide.
constexpr std::size_t kMostDigits = 12;
constexpr std::size_t kMostDecimals = 9;

// A run of decimal digits, of at most `most` digits.
std::optional<uint64_t> digits(std::string_view text, std::size_t most) {
  if (text.empty() || text.size() > most) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "SS" or "SS.fff" as nanoseconds: whole seconds of at most `most` digits.
std::optional<Wide> seconds(std::string_view text, std::size_t most) {
  const std::size_t point = text.find('.');
  const std::optional<uint64_t> whole = digits(text.substr(0, point), most);
  if (!whole) return std::nullopt;
  Wide ns = Wide{*whole} * kNanosecondsPerSecond;
  if (point != std::string_view::npos) {
    const std::string_view decimals = text.substr(point + 1);
    const std::optional<uint64_t> fraction = digits(decimals, kMostDecimals);
    if (!fraction) return std::nullopt;
    uint64_t scale = kNanosecondsPerSecond;
    for (std::size_t i = 0; i < decimals.size(); ++i) scale /= 10;
    ns += Wide{*fraction} * scale;
  }
  return ns;
}

}  // namespace

std::string timeOf(uint64_t bytes) {
  // Milliseconds, rounded: bytes * 576 * 1000 / 1,193,182, split so that
  // no product leaves 64 bits.
  constexpr uint64_t kMsPerByteNumerator = kClocksPerByte * 1000;
  const uint64_t whole = bytes / pc::kPitInputHz;
  const uint64_t rest = bytes % pc::kPitInputHz;
  const uint64_t ms = whole * kMsPerByteNumerator +
                      (rest * kMsPerByteNumerator + pc::kPitInputHz / 2) / pc::kPitInputHz;
  constexpr uint64_t kMsPerMinute = 60'000;
  constexpr uint64_t kMsPerHour = 60 * kMsPerMinute;
  const auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  char text[48];
  if (ms < kMsPerHour) {
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", n(ms / kMsPerMinute), n(ms / 1000 % 60),
                  n(ms % 1000));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%03llu", n(ms / kMsPerHour),
                  n(ms / kMsPerMinute % 60), n(ms / 1000 % 60), n(ms % 1000));
  }
  return text;
}

std::string parsePosition(std::string_view text, uint64_t& byte) {
  constexpr const char* kWhy = "not a byte offset or a time (like 83.5s, 1:23.5 or 1:02:03)";
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), byte);
    if (ec != std::errc()) return "too large a byte offset";
    return {};
  }
  std::optional<Wide> ns;
  if (text.size() > 1 && text.back() == 's') {
    ns = seconds(text.substr(0, text.size() - 1), kMostDigits);
  } else {
    // [h:]m:ss[.fff]: the fields after the first below 60, of two digits.
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
      const std::size_t colon = text.find(':', at);
      fields.push_back(text.substr(at, colon - at));
      if (colon == std::string_view::npos) break;
      at = colon + 1;
    }
    if (fields.size() < 2 || fields.size() > 3) return kWhy;
    const std::optional<uint64_t> first = digits(fields.front(), kMostDigits);
    if (!first) return kWhy;
    Wide minutes = *first;
    if (fields.size() == 3) {
      const std::optional<uint64_t> m = digits(fields[1], 2);
      if (!m || fields[1].size() != 2 || *m >= 60) return kWhy;
      minutes = minutes * 60 + *m;
    }
    const std::string_view last = fields.back();
    ns = seconds(last, 2);
    if (!ns || last.find('.') == 1 || last.size() < 2 || *ns >= Wide{60} * kNanosecondsPerSecond) {
      return kWhy;
    }
    *ns += minutes * 60 * kNanosecondsPerSecond;
  }
  if (!ns) return kWhy;
  // The nearest byte: ns * 1,193,182 / (576 * 10^9), rounded.
  constexpr Wide kDivisor = Wide{kClocksPerByte} * kNanosecondsPerSecond;
  const Wide nearest = (*ns * pc::kPitInputHz + kDivisor / 2) / kDivisor;
  if (nearest > UINT64_MAX) return "too late a time";
  byte = static_cast<uint64_t>(nearest);
  return {};
}

}  // namespace malvix::tools
