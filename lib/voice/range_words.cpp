/*
 * Builds the tools' range messages, giving each length in the unit the user's position text ends
 * in. amountIn turns unitOf's result into samples, a byte count or a time, and lengthIn puts
 * "lasts" or "has" before it. badRangeLine and pastEndLine join the tool, the positions and the
 * name into one newline-ended line.
 */
#include "lib/voice/range_words.hpp"

#include "lib/cli/plural.hpp"
#include "platform/api/voice_format.hpp"

namespace malvix::voice {

namespace {

// A position as given, without the "=" that changes nothing.
std::string_view shown(std::string_view given) {
  // Only one leading '=' is dropped, as parsePosition drops it.
  return given.starts_with('=') ? given.substr(1) : given;
}

}  // namespace

std::string amountIn(PositionUnit unit, uint64_t bytes) {
  switch (unit) {
    case PositionUnit::kSamples:
      // 9799 bytes give 78392 samples at eight a byte.
      return std::to_string(bytes * pc::kVoiceSamplesPerByte) + " samples";
    case PositionUnit::kBytes:
      return cli::counted(bytes, "byte", "bytes");
    case PositionUnit::kTime:
      // kTime leaves the switch so that the time is the fallback after it, and so is any value
      // outside the enum.
      break;
  }
  return timeOf(bytes);
}

std::string lengthIn(PositionUnit unit, uint64_t bytes) {
  return (unit == PositionUnit::kTime ? "lasts " : "has ") + amountIn(unit, bytes);
}

std::string badRangeLine(std::string_view tool, const GivenRange& range, std::string_view name,
                         std::optional<uint64_t> bytes) {
  const std::string from = range.from.empty() ? "the start" : std::string(shown(range.from));
  const std::string to = range.to.empty() ? "the end" : std::string(shown(range.to));
  std::string line =
      std::string(tool) + ": bad range: " + from + " to " + to + " of " + std::string(name);
  if (bytes) {
    // When neither end was given, range.to is empty and unitOf("") gives kTime, so the length is
    // told as a time.
    const std::string_view unitGiven = range.from.empty() ? range.to : range.from;
    line += ", which " + lengthIn(unitOf(unitGiven), *bytes);
  }
  return line + "\n";
}

std::string pastEndLine(std::string_view tool, std::string_view to, std::string_view name,
                        uint64_t bytes) {
  return std::string(tool) + ": --to is past the end of " + std::string(name) + " (" +
         amountIn(unitOf(to), bytes) + "); stopping there\n";
}

}  // namespace malvix::voice
