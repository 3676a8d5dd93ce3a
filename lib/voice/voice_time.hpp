// Times in a voice file, at the rate the speaker player plays it:
// 1,193,182 / 72 = 16,571.97 samples a second, eight samples a byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace malvix::tools {

// "m:ss.sss", or from an hour on "h:mm:ss.sss": how long `bytes` of a
// voice file play, to the nearest millisecond, for any number of bytes.
std::string timeOf(uint64_t bytes);

// A position in a voice file as a user gives it: a bare whole number is a
// byte offset ("12000"); a time is seconds ("83.5s"), minutes and seconds
// ("1:23.5") or hours, minutes and seconds ("1:02:03"), up to nine decimals,
// and stands for the byte nearest to it. Sets `byte` and returns an empty
// string, or returns why the text is not a position.
std::string parsePosition(std::string_view text, uint64_t& byte);

}  // namespace malvix::tools
