// Whether the sample rate an input gives can be converted, said in the
// user's words before libsndfile has its say: libsndfile turns an AIFF
// file's infinite rate into 67,108,864 Hz and refuses a WAV file's 4 GHz
// with "SF_INFO struct incomplete".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace malvix::audio {

// The highest sample rate an input may have: above every rate sound is
// recorded at.
inline constexpr long double kMostSampleRate = 1'000'000;

// Why an input of sample rate `rate` (Hz) cannot be converted ("its header
// gives an infinite sample rate"), or an empty string.
std::string sampleRateProblem(long double rate);

// The sample rate the COMM chunk of an AIFF or AIFF-C file whose first
// bytes are `head` gives (an 80-bit extended float: infinite or not a
// number too); nullopt when `head` does not begin such a file or holds no
// COMM chunk.
std::optional<long double> aiffSampleRate(std::span<const uint8_t> head);

// sampleRateProblem for the rate a WAV or AIFF header in `head` gives; an
// empty string when it gives none (another format, or a header cut short).
std::string headerSampleRateProblem(std::span<const uint8_t> head);

}  // namespace malvix::audio
