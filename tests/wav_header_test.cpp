// What a WAV file's header says, read without libsndfile: its format
// chunk's channels and rate, where its sound begins and how long it says
// the sound is, through other chunks, padding and RF64's ds64; why a
// header describes no sound; how much of the promised sound a file lacks.
#include "lib/audio/wav_header.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace audio = malvix::audio;
using Bytes = std::vector<uint8_t>;

// A little-endian number of `bytes` bytes.
std::string le(uint64_t value, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(value >> (8 * i));
  return s;
}

std::string chunk(const std::string& id, const std::string& body) {
  return id + le(body.size(), 4) + body + (body.size() % 2 != 0 ? std::string(1, '\0') : "");
}

// A PCM format chunk: channels, rate, 16 bits.
std::string fmt(uint16_t channels, uint32_t rate) {
  return chunk("fmt ", le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * 2, 4) +
                           le(channels * 2u, 2) + le(16, 2));
}

// A sound chunk's header that says `size` bytes follow (none do here).
std::string data(uint64_t size) {
  return "data" + le(size, 4);
}

Bytes wave(const std::string& form, const std::string& chunks) {
  const std::string all = form + le(4 + chunks.size(), 4) + "WAVE" + chunks;
  return Bytes(all.begin(), all.end());
}

TEST(WavHeaderReading, SaysWhatTheHeaderGives) {
  struct Case {
    const char* what;
    Bytes head;
    std::optional<uint16_t> channels;
    std::optional<uint32_t> rate;
    std::optional<uint64_t> dataStart;
    std::optional<uint64_t> dataBytes;
  };
  const std::string ds64 = chunk("ds64", le(0, 8) + le(5'000'000'000, 8) + le(0, 8) + le(0, 4));
  const Case cases[] = {
      {"canonical", wave("RIFF", fmt(1, 8000) + data(8000)), 1, 8000, 44, 8000},
      {"a list chunk of odd size first",
       wave("RIFF", chunk("LIST", "abc") + fmt(2, 44100) + data(9)), 2, 44100, 56, 9},
      {"RF64, the size in ds64", wave("RF64", ds64 + fmt(1, 48000) + data(0xFFFFFFFF)), 1, 48000,
       80, 5'000'000'000},
      {"BW64, the size in ds64", wave("BW64", ds64 + fmt(1, 48000) + data(0xFFFFFFFF)), 1, 48000,
       80, 5'000'000'000},
      {"a size left unknown, as on a pipe", wave("RIFF", fmt(1, 8000) + data(0xFFFFFFFF)), 1, 8000,
       44, std::nullopt},
      {"no ds64 is taken from a RIFF file", wave("RIFF", ds64 + fmt(1, 8000) + data(0xFFFFFFFF)), 1,
       8000, 80, std::nullopt},
      {"the sound beyond what was read",
       wave("RIFF", fmt(1, 8000) + chunk("junk", std::string(99, 'x'))), 1, 8000, std::nullopt,
       std::nullopt},
      {"no format chunk", wave("RIFF", data(10)), std::nullopt, std::nullopt, 20, 10},
      {"rate 0", wave("RIFF", fmt(1, 0) + data(10)), 1, 0, 44, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<audio::WavHeader> h = audio::readWavHeader(c.head);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->channels, c.channels);
    EXPECT_EQ(h->sampleRate, c.rate);
    EXPECT_EQ(h->dataStart, c.dataStart);
    EXPECT_EQ(h->dataBytes, c.dataBytes);
  }
  // Not WAV files.
  for (const std::string& other : {std::string("RIFF\x10\0\0\0AVI LIST", 16), std::string("RIFF"),
                                   std::string(64, '\x0F'), std::string("RIFX\0\0\0\0WAVE", 12)}) {
    EXPECT_FALSE(audio::readWavHeader(Bytes(other.begin(), other.end()))) << other;
  }
}

TEST(WavHeaderReading, DamageAndMissingBytes) {
  const auto header = [](std::optional<uint16_t> channels, std::optional<uint32_t> rate,
                         std::optional<uint64_t> start, std::optional<uint64_t> bytes) {
    audio::WavHeader h;
    h.channels = channels;
    h.sampleRate = rate;
    h.dataStart = start;
    h.dataBytes = bytes;
    return h;
  };
  EXPECT_EQ(audio::wavHeaderDamage(header(1, 8000, 44, 10)), "");
  EXPECT_EQ(audio::wavHeaderDamage(header(1, 0, 44, 10)), "it gives no sample rate");
  EXPECT_EQ(audio::wavHeaderDamage(header(0, 8000, 44, 10)), "it gives no channels");
  EXPECT_EQ(audio::wavHeaderDamage(header(0, 0, 44, 10)), "it gives no sample rate");
  EXPECT_EQ(audio::wavHeaderDamage(header(std::nullopt, std::nullopt, 44, 10)), "");

  struct Case {
    std::optional<uint64_t> start, bytes;
    uint64_t fileSize;
    uint64_t missing;
  };
  const Case cases[] = {
      {44, 8000, 8044, 0},           // all there
      {44, 8000, 9000, 0},           // chunks after it
      {44, 8000, 4022, 4022},        // cut in the sound
      {44, 8000, 44, 8000},          // none of it there
      {44, 8000, 30, 8000},          // cut in the header
      {44, std::nullopt, 100, 0},    // a size left unknown
      {std::nullopt, 8000, 100, 0},  // no sound chunk found
      {80, 5'000'000'000, 80 + 4'000'000'000, 1'000'000'000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(audio::wavBytesMissing(header(1, 8000, c.start, c.bytes), c.fileSize), c.missing)
        << c.fileSize;
  }
}

}  // namespace
