// The sample rate an input's header gives, judged before libsndfile reads
// it: an AIFF file's 80-bit rate decoded (infinite and not a number too),
// a WAV file's taken from its format chunk, and each rate no conversion
// takes said in the user's words.
#include "lib/audio/sample_rate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace audio = malvix::audio;

// Writes the low `bytes` bytes of value most significant first, as AIFF's big-endian fields need;
// higher bytes are dropped, so be(x, 2) keeps only the low 16 bits of x.
std::string be(uint64_t value, int bytes) {
  std::string s;
  for (int i = bytes; i-- > 0;) s += static_cast<char>(value >> (8 * i));
  return s;
}
// The little-endian counterpart for WAV fields: least significant byte first, with the same
// truncation to `bytes` bytes.
std::string le(uint64_t value, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(value >> (8 * i));
  return s;
}

std::vector<uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// An AIFF (or AIFF-C) head: a chunk before COMM (odd-sized, padded), then
// COMM with the rate's 80 bits.
std::string aiff(uint16_t top, uint64_t mantissa, const std::string& kind = "AIFF") {
  // COMM's fields are 1 channel, 1000 frames and 16 bits, then the 10-byte extended rate as 2
  // bytes of sign and exponent and 8 of mantissa, 18 bytes in all.
  const std::string common = be(1, 2) + be(1000, 4) + be(16, 2) + be(top, 2) + be(mantissa, 8);
  const std::string body = kind + "NAME" + be(3, 4) + "abc" + std::string(1, '\0') + "COMM" +
                           be(common.size(), 4) + common;
  // The FORM size claims 1000 bytes beyond the body, so the reader must stop at the bytes it holds
  // rather than at the size the header gives.
  return "FORM" + be(body.size() + 1000, 4) + body;
}

std::string wav(uint32_t rate) {
  // rate * 2ull is computed in 64 bits and le keeps its low 4 bytes, so wav(4'000'000'000u) still
  // builds a head.
  const std::string format =
      le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2ull, 4) + le(2, 2) + le(16, 2);
  // RIFF's size is likewise not the real length; the format chunk is 16 bytes of PCM tag,
  // channels, rate, byte rate, block align and bits.
  return "RIFF" + le(1000, 4) + "WAVEfmt " + le(format.size(), 4) + format + "data" + le(100, 4);
}

TEST(SampleRate, AnAiffRateIsDecodedFromItsEightyBits) {
  struct Case {
    std::string head;
    std::optional<long double> rate;  // nullopt: none given; NAN: not a number
  };
  // The value is mantissa / 2^63 × 2^(exponent − 16383): 0x400E gives 2^15 and 0xAC44 << 48 gives
  // 44100 × 2^-15, so 44100; 0x400B with 0xFA00 (64000) gives 64000 / 8 = 8000. Exponent 0x7FFF
  // with only the top mantissa bit set is infinity, and any other mantissa there is not a number.
  // The whole head is 50 bytes, so substr(0, 49) cuts COMM's last mantissa byte.
  const Case cases[] = {
      {aiff(0x400E, 0xAC44ull << 48), 44100.0L},
      {aiff(0x400E, 0xAC44ull << 48, "AIFC"), 44100.0L},
      {aiff(0x400B, 0xFA00ull << 48), 8000.0L},
      {aiff(0x3FFF, 1ull << 63), 1.0L},
      {aiff(0xC00E, 0xAC44ull << 48), -44100.0L},
      {aiff(0x0000, 0), 0.0L},
      {aiff(0x7FFF, 1ull << 63), INFINITY},
      {aiff(0xFFFF, 1ull << 63), -INFINITY},
      {aiff(0x7FFF, 3ull << 62), NAN},
      {aiff(0x7FFF, 1), NAN},
      {aiff(0x400E, 0xAC44ull << 48).substr(0, 49), std::nullopt},  // COMM cut short
      {"FORMxxxxWAVE", std::nullopt},
      {wav(44100), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.head));
    const std::optional<long double> got = audio::aiffSampleRate(bytes(c.head));
    // Presence is compared first, so *c.rate below is only read when both sides hold a value.
    ASSERT_EQ(got.has_value(), c.rate.has_value());
    if (!got) continue;
    // NaN never equals itself, so EXPECT_EQ could not match it and isnan is checked instead.
    if (std::isnan(*c.rate)) {
      EXPECT_TRUE(std::isnan(*got));
    } else {
      EXPECT_EQ(*got, *c.rate);
    }
  }
}

TEST(SampleRate, EachRateNoConversionTakesIsSaidInTheUsersWords) {
  struct Case {
    std::string head;
    std::string problem;
  };
  const std::string more = "its sample rate, ";
  // The limit is 1000000 Hz inclusive, and zero, negative and below-1 Hz rates count as no rate.
  // Exponent 0x4016 with 0xF424 (62500) gives 62500 × 2^8 = 16000000. A head that is neither AIFF
  // nor WAV, even an empty one, gives no problem.
  const Case cases[] = {
      {aiff(0x400E, 0xAC44ull << 48), ""},
      {wav(44100), ""},
      {wav(1'000'000), ""},
      {wav(1), ""},
      {wav(1'000'001), more + "1000001 Hz, is more than the 1000000 Hz an input may have"},
      {wav(4'000'000'000u), more + "4000000000 Hz, is more than the 1000000 Hz an input may have"},
      {wav(0), "its header is damaged: it gives no sample rate"},
      {aiff(0x7FFF, 1ull << 63), "its header gives an infinite sample rate"},
      {aiff(0xFFFF, 1ull << 63), "its header gives an infinite sample rate"},
      {aiff(0x7FFF, 3ull << 62), "its header gives a sample rate that is not a number"},
      {aiff(0xC00E, 0xAC44ull << 48), "its header is damaged: it gives no sample rate"},
      {aiff(0x3FFE, 1ull << 63), "its header is damaged: it gives no sample rate"},  // 0.5 Hz
      {aiff(0x7FFE, 1ull << 63),
       more + "5.95e+4931 Hz, is more than the 1000000 Hz an input may have"},
      {aiff(0x4016, 0xF424ull << 48),
       more + "16000000 Hz, is more than the 1000000 Hz an input may have"},
      {"fLaC", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.head));
    EXPECT_EQ(audio::headerSampleRateProblem(bytes(c.head)), c.problem);
  }
}

}  // namespace
