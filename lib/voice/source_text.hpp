// A voice file as source a DOS program includes: a C header (an unsigned
// char array and its constants) or an assembler include (db lines and the
// same constants as equ), chosen by the output's name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace malvix::voice {

enum class SourceKind { kCHeader, kAsmInclude };

// The kind a name asks for by its extension, in any case: .h a C header,
// .inc or .asm an assembler include; nullopt for any other.
std::optional<SourceKind> sourceKindOf(std::string_view name);

// The kind a type given by the user names ("h", "inc", "asm", with or
// without a leading dot, any case), as the extension would.
std::optional<SourceKind> sourceKindOfType(std::string_view type);

// A valid C and assembler identifier made from the file name `path`: its
// last component without the extension, each character that is not a
// letter, digit or underscore as '_', "voice_" before a leading digit and
// "voice" for nothing left: "sounds/my-talk.h" gives "my_talk".
std::string identifierFrom(std::string_view path);

// Arrays above this many bytes span more than one 64 KiB segment: their
// data is huge in a 16-bit DOS compiler, far below it.
inline constexpr uint64_t kSegmentBytes = 65536;

// The whole source text of `bytes` (a voice file's, or a range of them;
// at least one byte, as C has no empty array)
// under the identifier `name` (the array's; the constants are its upper
// case with _BYTES, _SAMPLES, _RATE and _TIMER_DIVISOR after it).
std::string sourceText(SourceKind kind, const std::string& name, std::span<const uint8_t> bytes);

}  // namespace malvix::voice
