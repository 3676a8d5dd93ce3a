#include "lib/voice/voice_time.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/api/voice_format.hpp"

namespace malvix::voice {

namespace {

// Wide enough for any time the parser takes in nanoseconds times the PIT's
// rate: (10^18 h in ns) * 1,193,182 < 2^128.
__extension__ using Wide = unsigned __int128;

// PIT input clocks a byte plays for.
constexpr uint64_t kClocksPerByte = uint64_t{pc::kVoiceClocksPerSample} * pc::kVoiceSamplesPerByte;
constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr Wide kNanosecondsPerMinute = Wide{60} * kNanosecondsPerSecond;
// Where the first field of a time is held: 10^18 seconds is past any
// count of samples, and 10^18 hours still keeps every sum in Wide.
constexpr uint64_t kSaturated = 1'000'000'000'000'000'000;
constexpr std::size_t kMostDecimals = 9;
// More digits than any uint64_t has: from_chars then tells the overflow.
constexpr std::size_t kAnyDigits = 64;

// A run of decimal digits, of at most `most` digits.
std::optional<uint64_t> digits(std::string_view text, std::size_t most) {
  if (text.empty() || text.size() > most) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The first field of a time: digits, as many as given, its value held at
// kSaturated, past which every time is too late.
std::optional<uint64_t> leadingField(std::string_view text) {
  if (!allDigits(text)) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text)
    value = std::min(value * 10 + static_cast<uint64_t>(c - '0'), kSaturated);
  return value;
}

// "SS", "SS.fff" or, when `alone` (the time's only field), any number of
// whole seconds and ".fff" as nanoseconds; else two digits.
std::optional<Wide> seconds(std::string_view text, bool alone) {
  const std::size_t point = text.find('.');
  const std::string_view wholeText = text.substr(0, point);
  const std::optional<uint64_t> whole = !alone ? digits(wholeText, 2)
                                        : wholeText.empty() && point != std::string_view::npos
                                            ? 0
                                            : leadingField(wholeText);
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

// "[[h:]m:]s[.fff]" as nanoseconds: the fields after the first of one or
// two digits and below 60, as SoX reads them.
std::optional<Wide> timeInNs(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t colon = text.find(':', at);
    fields.push_back(text.substr(at, colon - at));
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  if (fields.size() > 3) return std::nullopt;
  Wide minutes = 0;
  for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
    const std::optional<uint64_t> field = i == 0 ? leadingField(fields[i]) : digits(fields[i], 2);
    if (!field || (i > 0 && *field >= 60)) return std::nullopt;
    minutes = minutes * 60 + *field;
  }
  const bool alone = fields.size() == 1;
  const std::optional<Wide> ns = seconds(fields.back(), alone);
  if (!ns || (!alone && *ns >= kNanosecondsPerMinute)) return std::nullopt;
  return *ns + minutes * kNanosecondsPerMinute;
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

std::string parsePosition(std::string_view text, uint64_t& sample) {
  constexpr const char* kWhy =
      "not a position (a time like 83.5, 1:23.5 or 1:02:03; 1000s for a sample; 12000b for a "
      "byte)";
  if (text.starts_with('=')) text.remove_prefix(1);
  if (text.empty()) return kWhy;
  const std::string_view body = text.substr(0, text.size() - 1);
  if (text.back() == 'b' || text.back() == 's') {
    const bool bytes = text.back() == 'b';
    if (!allDigits(body)) {
      if (!bytes && timeInNs(body)) {
        return "Ns is N samples, a whole number; a time takes no s: write " + std::string(body);
      }
      return kWhy;
    }
    const std::optional<uint64_t> count = digits(body, kAnyDigits);
    if (!count || (bytes && *count > UINT64_MAX / pc::kVoiceSamplesPerByte)) {
      return bytes ? "too large a byte offset" : "too many samples";
    }
    sample = bytes ? *count * pc::kVoiceSamplesPerByte : *count;
    return {};
  }
  const std::optional<Wide> ns = timeInNs(text.back() == 't' ? body : text);
  if (!ns) return kWhy;
  // The nearest sample: ns * 1,193,182 / (72 * 10^9), rounded.
  constexpr Wide kDivisor = Wide{pc::kVoiceClocksPerSample} * kNanosecondsPerSecond;
  const Wide nearest = (*ns * pc::kPitInputHz + kDivisor / 2) / kDivisor;
  if (nearest > UINT64_MAX) return "too late a time";
  sample = static_cast<uint64_t>(nearest);
  return {};
}

PositionUnit unitOf(std::string_view text) {
  if (text.ends_with('b')) return PositionUnit::kBytes;
  if (text.ends_with('s')) return PositionUnit::kSamples;
  return PositionUnit::kTime;
}

uint64_t byteNearest(uint64_t sample) {
  constexpr uint64_t kPerByte = pc::kVoiceSamplesPerByte;
  return sample / kPerByte + (sample % kPerByte >= kPerByte / 2 ? 1 : 0);
}

}  // namespace malvix::voice
