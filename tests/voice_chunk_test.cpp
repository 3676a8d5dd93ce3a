// The voice chunk: its bytes one by one, what its reader refuses, and where
// a WAV or FLAC file's reader finds it and when it gives its bits back.
#include "lib/render/voice_chunk.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/render/wav_writer.hpp"

namespace {

namespace render = malvix::render;
using Bytes = std::vector<uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(VoiceChunk, ItsBytesAreTheLayoutOfTheDocument) {
  const Bytes voice = {0xA5, 0x00, 0xFF};
  const Bytes expected = {
      'm',  'v',  'o',  'x',              // id
      35,   0,    0,    0,                // size: 32 of head + 3
      1,    0,                            // version
      32,   0,                            // head size
      72,   0,    0,    0,                // PIT clocks a voice sample
      0x44, 0xAC, 0,    0,                // rate 44100
      0,    0,    0,    0,                // check: none
      0x3C, 0x01, 0,    0,   0, 0, 0, 0,  // frames 316
      3,    0,    0,    0,   0, 0, 0, 0,  // voice bytes
      0xA5, 0x00, 0xFF,                   // the bytes
      0,                                  // pad to an even size
  };
  EXPECT_EQ(render::wavVoiceChunk(voice, {44100, 316}), expected);
  Bytes checked = expected;
  std::copy_n(Bytes{0x78, 0x56, 0x34, 0x12}.begin(), 4, checked.begin() + 20);  // the check
  EXPECT_EQ(render::wavVoiceChunk(voice, {44100, 316, 0x12345678}), checked);
  // The check's CRC-32 is zlib's: the standard check value.
  const std::string nine = "123456789";
  EXPECT_EQ(render::crc32(Bytes(nine.begin(), nine.end())), 0xCBF43926u);
  EXPECT_EQ(render::wavVoiceChunkSize(3), expected.size());
  EXPECT_EQ(render::wavVoiceChunkSize(4), expected.size());
}

TEST(VoiceChunk, ABodyIsReadOnlyWhenWhole) {
  const Bytes whole = render::wavVoiceChunk(Bytes{7, 8, 9, 10}, {8000, 44});
  const Bytes good(whole.begin() + 8, whole.end());
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    bool read;
  };
  const Case cases[] = {
      {"whole", [](Bytes&) {}, true},
      {"with more after the bytes", [](Bytes& b) { b.push_back(0); }, true},
      {"cut short in the bytes", [](Bytes& b) { b.pop_back(); }, false},
      {"cut short in the head", [](Bytes& b) { b.resize(20); }, false},
      {"empty", [](Bytes& b) { b.clear(); }, false},
      {"a later version", [](Bytes& b) { b[0] = 2; }, false},
      {"a head larger than the body", [](Bytes& b) { b[2] = 200; }, false},
      {"a head smaller than this one", [](Bytes& b) { b[2] = 16; }, false},
      {"another player's rate", [](Bytes& b) { b[4] = 71; }, false},
      {"more bytes than it holds", [](Bytes& b) { b[24] = 5; }, false},
  };
  for (const Case& c : cases) {
    Bytes body = good;
    c.change(body);
    const auto chunk = render::parseVoiceChunk(body);
    EXPECT_EQ(chunk.has_value(), c.read) << c.what;
    if (chunk && c.read) {
      EXPECT_EQ(chunk->voice, (Bytes{7, 8, 9, 10})) << c.what;
      EXPECT_EQ(chunk->as.rate, 8000u) << c.what;
      EXPECT_EQ(chunk->as.frames, 44u) << c.what;
    }
  }
}

// A WAV file of `frames` silent samples at `rate`, with `after` after the
// data chunk; `rf64` writes the RF64 header.
Bytes wav(uint64_t frames, int rate, const Bytes& after, bool rf64 = false) {
  Bytes header = render::wavHeader(frames * 2, rate, rf64, after.size());
  if (rf64) {
    // The RF64 form of the same header, as past 4 GiB.
    std::copy_n("RF64", 4, header.begin());
    std::copy_n("ds64", 4, header.begin() + 12);
    const uint64_t riff = header.size() - 8 + frames * 2 + after.size();
    for (int i = 0; i < 8; ++i) {
      header[20 + i] = static_cast<uint8_t>(riff >> (8 * i));
      header[28 + i] = static_cast<uint8_t>((frames * 2) >> (8 * i));
      header[36 + i] = static_cast<uint8_t>(frames >> (8 * i));
    }
    for (int i = 0; i < 4; ++i) header[4 + i] = header[header.size() - 4 + i] = 0xFF;
  }
  return concat({header, Bytes(frames * 2, 0), after});
}

TEST(VoiceChunk, AWavFileGivesItsBitsBackWhenItsSoundIsStillTheirs) {
  const Bytes voice = {1, 2, 3, 4, 5};
  const Bytes chunk = render::wavVoiceChunk(voice, {22050, 100});
  // With the check of 100 silent samples' bytes, and with a wrong one.
  const uint32_t silence = render::crc32(Bytes(200, 0));
  const Bytes checked = render::wavVoiceChunk(voice, {22050, 100, silence});
  const Bytes wrong = render::wavVoiceChunk(voice, {22050, 100, silence ^ 1});
  Bytes changed = wav(100, 22050, checked);
  changed[44 + 77] = 1;  // one sample of the sound changed, its length not
  const Bytes other = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  struct Case {
    const char* what;
    Bytes file;
    bool bits;
  };
  const Case cases[] = {
      {"the chunk after the data", wav(100, 22050, chunk), true},
      {"with the sound's check", wav(100, 22050, checked), true},
      {"with another sound's check", wav(100, 22050, wrong), false},
      {"a sample changed since", changed, false},
      {"another chunk, then it", wav(100, 22050, concat({other, chunk})), true},
      {"it, then another chunk", wav(100, 22050, concat({chunk, other})), true},
      {"an RF64 file", wav(100, 22050, chunk, true), true},
      {"no chunk", wav(100, 22050, other), false},
      {"fewer samples than it was rendered as", wav(99, 22050, chunk), false},
      {"another rate than it was rendered at", wav(100, 44100, chunk), false},
      {"the chunk cut short", wav(100, 22050, Bytes(chunk.begin(), chunk.end() - 2)), false},
      {"not a WAV file", concat({Bytes{'F', 'O', 'R', 'M'}, wav(100, 22050, chunk)}), false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    const auto bits = render::voiceBitsOfFile(c.file);
    EXPECT_EQ(bits.has_value(), c.bits) << c.what;
    if (bits && c.bits) {
      EXPECT_EQ(*bits, voice) << c.what;
    }
  }
}

uint64_t le(const Bytes& b, std::size_t at, int n) {
  uint64_t v = 0;
  for (int i = n; i-- > 0;) v = v << 8 | b[at + i];
  return v;
}

TEST(VoiceChunk, TheWavHeaderCountsItAfterTheData) {
  struct Case {
    uint64_t data, trailer;
    bool reserved;
    const char* magic;
    uint64_t riffSize;  // the RIFF size, or ds64's for RF64
  };
  const uint64_t limit = render::wavRiffLimit(render::kWavHeaderSize);
  const Case cases[] = {
      {1000, 0, false, "RIFF", 36 + 1000},
      {1000, 40, false, "RIFF", 36 + 1000 + 40},
      {1000, 40, true, "RIFF", 72 + 1000 + 40},
      {limit - 40, 40, false, "RIFF", 36 + limit},
      // The chunk pushes the file past what RIFF's 32 bits hold.
      {limit - 40, 42, false, "RF64", 72 + limit + 2},
  };
  for (const Case& c : cases) {
    const Bytes h = render::wavHeader(c.data, 44100, c.reserved, c.trailer);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), c.magic) << c.data << " + " << c.trailer;
    const bool rf64 = std::string(c.magic) == "RF64";
    EXPECT_EQ(rf64 ? le(h, 20, 8) : le(h, 4, 4), c.riffSize) << c.data << " + " << c.trailer;
    if (rf64) {
      EXPECT_EQ(le(h, 28, 8), c.data) << "ds64's data size is the samples' alone";
    }
  }
}

TEST(VoiceChunk, AWriterFailsWhenTheChunkItsHeaderCountsIsNotWritten) {
  const int fd = ::memfd_create("voice-chunk-test", 0);
  ASSERT_GE(fd, 0);
  struct Case {
    std::size_t written;
    bool ok;
  };
  for (const Case c : {Case{40, true}, Case{0, false}, Case{38, false}}) {
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    render::WavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.begin(fd, 2, 8000, error, 40)) << error;
    ASSERT_TRUE(wav.write({1, 2}, error)) << error;
    ASSERT_TRUE(wav.writeTrailer(Bytes(c.written, 0), error)) << error;
    EXPECT_EQ(wav.finish(error), c.ok) << c.written;
    if (!c.ok) {
      EXPECT_EQ(error, "wrote " + std::to_string(c.written) +
                           " bytes after the samples of the 40 its header gives");
    }
  }
  ::close(fd);
}

// A FLAC file's head: "fLaC" and a last STREAMINFO block of `frames` at
// `rate`, then stand-in frame bytes.
Bytes flacFile(uint32_t rate, uint64_t frames) {
  Bytes out = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
  Bytes info(34, 0);
  // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of samples.
  const uint64_t packed = (uint64_t{rate} << 44) | (uint64_t{15} << 36) | frames;
  for (int i = 0; i < 8; ++i) info[10 + i] = static_cast<uint8_t>(packed >> (56 - 8 * i));
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), {0xFF, 0xF8, 0x12, 0x34});
  return out;
}

TEST(VoiceChunk, AFlacFileCarriesItInAnApplicationBlock) {
  const Bytes voice = {9, 8, 7};
  Bytes flac = flacFile(44100, 300);
  const Bytes frames(flac.end() - 4, flac.end());
  ASSERT_TRUE(render::addFlacVoiceBlock(flac, voice, {44100, 300}));
  // STREAMINFO no longer last; the new block last, then the frames as they were.
  EXPECT_EQ(flac[4], 0x00);
  EXPECT_EQ(flac[42], 0x80 | 2);
  EXPECT_EQ(flac[45], 4 + 32 + 3);
  EXPECT_EQ(Bytes(flac.begin() + 46, flac.begin() + 50), (Bytes{'m', 'v', 'o', 'x'}));
  EXPECT_EQ(Bytes(flac.end() - 4, flac.end()), frames);
  EXPECT_EQ(render::voiceBitsOfFile(flac), voice);

  Bytes changed = flac;
  changed[21] ^= 0x01;  // one sample more than it was rendered as
  EXPECT_FALSE(render::voiceBitsOfFile(changed).has_value());
  changed = flac;
  changed[8 + 18] ^= 0x01;  // another MD5 signature: other samples
  EXPECT_FALSE(render::voiceBitsOfFile(changed).has_value());
  Bytes notFlac = {'f', 'L', 'a', 'X'};
  EXPECT_FALSE(render::addFlacVoiceBlock(notFlac, voice, {44100, 300}));
  EXPECT_EQ(notFlac, (Bytes{'f', 'L', 'a', 'X'}));
  EXPECT_FALSE(render::voiceBitsOfFile(flacFile(44100, 300)).has_value()) << "no block";
}

}  // namespace
