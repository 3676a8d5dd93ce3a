/*
 * Renders voice bytes as C or assembler source and picks the kind from a name or a type.
 * sourceText sends the bytes to cHeader or asmInclude. Both take their numbers from constantsOf,
 * share describe's comment block and write one literal per byte, twelve to a line. sourceKindOf
 * strips directories and hands the extension to sourceKindOfType, while identifierFrom builds the
 * array's name from the same kind of path.
 */
#include "lib/voice/source_text.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/api/hardware.hpp"
#include "platform/api/voice_format.hpp"

namespace malvix::voice {

namespace {

// Bytes on a line of the array or of db: lines under 80 columns.
constexpr std::size_t kCBytesPerLine = 12;
// Each assembler line begins again with db, so its width is kept apart from the C array's.
constexpr std::size_t kAsmBytesPerLine = 12;

// The cast to unsigned char keeps negative chars out of tolower, where they are undefined.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The values every kind states: bytes, samples, the player's rate in whole
// Hz and the timer's divisor that makes it exactly.
struct Constants {
  uint64_t bytes, samples;
  long rate;
  uint32_t divisor;
};

// The sample count is widened to 64 bits before it is multiplied, and the rate is rounded to whole
// Hz.
Constants constantsOf(std::span<const uint8_t> bytes) {
  return {bytes.size(), uint64_t{bytes.size()} * pc::kVoiceSamplesPerByte,
          std::lround(pc::kVoiceSampleRate), pc::kVoiceClocksPerSample};
}

// The comment lines that head either kind, each after `lead`.
std::string describe(const std::string& lead, const Constants& c) {
  // The 16,571.97 in the last line is fixed text and is not computed from c.divisor.
  return lead + "Malvix voice bits: " + std::to_string(c.bytes) + " bytes, " +
         std::to_string(c.samples) + " samples, eight a byte, the most\n" + lead +
         "significant bit first, played one a tick of timer 0 counting " +
         std::to_string(c.divisor) + "\n" + lead + "(" + std::to_string(pc::kPitInputHz) + " / " +
         std::to_string(c.divisor) + " = 16,571.97 samples a second).\n";
}

std::string cHeader(const std::string& name, std::span<const uint8_t> bytes) {
  const Constants c = constantsOf(bytes);
  const std::string up = upperCase(name);
  // Exactly 65536 bytes still fit one segment and stay far; 65537 make the array huge.
  const bool huge = c.bytes > kSegmentBytes;
  std::string out = "/* " + name + ": made by voi2src.\n";
  out += describe("   ", c);
  out += "   " + up + "_DATA is " + (huge ? "huge" : "far") +
         " in a 16-bit DOS compiler, nothing elsewhere. */\n";
  out += "#ifndef " + up + "_H\n#define " + up + "_H\n\n";
  out += "#define " + up + "_BYTES " + std::to_string(c.bytes) + "UL\n";
  out += "#define " + up + "_SAMPLES " + std::to_string(c.samples) + "UL\n";
  out += "#define " + up + "_RATE " + std::to_string(c.rate) + "U\n";
  out += "#define " + up + "_TIMER_DIVISOR " + std::to_string(c.divisor) + "U\n\n";
  // Turbo C takes huge and far bare, and 16-bit Watcom takes them with underscores. Every other
  // compiler gets an empty macro and a plain array.
  out += "#if defined(__TURBOC__)\n#define " + up + "_DATA " + (huge ? "huge" : "far") +
         "\n#elif defined(__WATCOMC__) && !defined(__386__)\n#define " + up + "_DATA " +
         (huge ? "__huge" : "__far") + "\n#else\n#define " + up + "_DATA\n#endif\n\n";
  out += "static const unsigned char " + up + "_DATA " + name + "[" + std::to_string(c.bytes) +
         "] = {";
  // "0xff," is five characters plus the NUL.
  char cell[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Byte 0 also starts a line, so the opening brace is followed by a newline.
    out += i % kCBytesPerLine == 0 ? "\n  " : " ";
    // Every byte but the last is followed by a comma.
    std::snprintf(cell, sizeof cell, "0x%02x%s", bytes[i], i + 1 < bytes.size() ? "," : "");
    out += cell;
  }
  out += "\n};\n\n#endif\n";
  return out;
}

// Hexadecimal as MASM, TASM and NASM all read it: a leading digit, an h.
std::string asmInclude(const std::string& name, std::span<const uint8_t> bytes) {
  const Constants c = constantsOf(bytes);
  const std::string up = upperCase(name);
  std::string out = "; " + name + ": made by voi2src.\n" + describe("; ", c) + "\n";
  out += up + "_BYTES equ " + std::to_string(c.bytes) + "\n";
  out += up + "_SAMPLES equ " + std::to_string(c.samples) + "\n";
  out += up + "_RATE equ " + std::to_string(c.rate) + "\n";
  out += up + "_TIMER_DIVISOR equ " + std::to_string(c.divisor) + "\n\n";
  char cell[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only the first line carries the label; each later line is a bare db.
    if (i % kAsmBytesPerLine == 0) out += i == 0 ? name + " db " : "\n  db ";
    // Commas go only between bytes on the same line: byte 11 of a line and the last byte get none.
    // 0xAB prints as "0ABh".
    std::snprintf(cell, sizeof cell, "0%02Xh%s", bytes[i],
                  (i + 1) % kAsmBytesPerLine != 0 && i + 1 < bytes.size() ? "," : "");
    out += cell;
  }
  out += "\n";
  return out;
}

}  // namespace

std::optional<SourceKind> sourceKindOfType(std::string_view type) {
  // Only one leading dot is dropped, so ".h" and "h" both mean a C header.
  if (!type.empty() && type.front() == '.') type.remove_prefix(1);
  const std::string lower = lowerCase(type);
  if (lower == "h") return SourceKind::kCHeader;
  if (lower == "inc" || lower == "asm") return SourceKind::kAsmInclude;
  return std::nullopt;
}

std::optional<SourceKind> sourceKindOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot such as ".h" counts as no extension. "name." passes an empty type on, which
  // gives nullopt.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return sourceKindOfType(name.substr(dot + 1));
}

std::string identifierFrom(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::size_t dot = path.rfind('.');
  // The same dot rule keeps ".h" whole, and it comes out as "_h".
  if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
  std::string id;
  for (const char c : path) {
    const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    // isalnum may accept bytes of 0x80 and above in some locales, and the test below it turns
    // those into '_'.
    id += word && static_cast<unsigned char>(c) < 0x80 ? c : '_';
  }
  // A path ending in '/' leaves nothing and gives "voice".
  if (id.empty()) return "voice";
  // "2talk.h" gives "voice_2talk".
  if (std::isdigit(static_cast<unsigned char>(id.front())) != 0) id = "voice_" + id;
  return id;
}

std::string sourceText(SourceKind kind, const std::string& name, std::span<const uint8_t> bytes) {
  // Any kind other than kCHeader is written as an assembler include.
  return kind == SourceKind::kCHeader ? cHeader(name, bytes) : asmInclude(name, bytes);
}

}  // namespace malvix::voice
