// Times in a voice file, at the rate the speaker player plays it:
// 1,193,182 / 72 = 16,571.97 samples a second, eight samples a byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace malvix::voice {

// The --from and --to options' lines in a tool's --help.
inline constexpr const char* kRangeOptionsHelp =
    "  -f, --from POS        start at POS (default: the start)\n"
    "  -E, --to POS          end before POS (default: the end; past the end, the\n"
    "                        end, with a warning)\n"
    "                        POS as SoX reads it, at the player's 16,571.97\n"
    "                        samples a second: a time in seconds (2, 83.5, 1:23.5,\n"
    "                        1:02:03, 2t), a number of samples (1000s) or, of our\n"
    "                        own, a byte offset (12000b); an = in front changes\n"
    "                        nothing. The nearest byte is taken, 8 samples a byte.\n";

// "m:ss.sss", or from an hour on "h:mm:ss.sss": how long `bytes` of a
// voice file play, to the nearest millisecond, for any number of bytes.
std::string timeOf(uint64_t bytes);

// A position in a voice file as a user gives it, read as SoX reads a
// position at the player's rate: a time in seconds ("2", "83.5", "1:23.5",
// "1:02:03", ".5", "2t"; up to nine decimals; the nearest sample), a count
// of samples ("1000s") or, of our own, a byte offset ("12000b", eight
// samples a byte). A leading "=" (SoX's mark of an absolute position) is
// allowed. Sets `sample` and returns an empty string, or returns why the
// text is not a position.
std::string parsePosition(std::string_view text, uint64_t& sample);

// What a position was given in, from a text parsePosition took: its
// messages speak of it in the same unit.
enum class PositionUnit { kTime, kSamples, kBytes };
PositionUnit unitOf(std::string_view text);

// The byte a position falls in, to the nearest byte boundary: the tools
// start and stop playing between bytes.
uint64_t byteNearest(uint64_t sample);

}  // namespace malvix::voice
