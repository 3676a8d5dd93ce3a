// The pipeline wav2voi and the editor share to make audio into voice bits:
// what reading finds (the rate, the frames, the samples taken as silence),
// an encoding cut to its first bytes being exactly the start of the whole
// one with the progress counted to its shorter end, and a failed write.
#include "lib/convert/audio_to_voice.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_dir.hpp"

namespace {

namespace convert = malvix::convert;
using Bytes = std::vector<uint8_t>;

constexpr int kRate = 16000;

// A mono float WAV of `samples` at kRate.
void writeWav(const std::string& path, const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  ASSERT_EQ(sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size())),
            static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

// Half a second of a 440 Hz tone that swells and fades.
std::vector<float> tone() {
  std::vector<float> x(kRate / 2);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    x[i] = static_cast<float>(std::sin(std::numbers::pi * t * 2) *
                              std::sin(2 * std::numbers::pi * 440 * t));
  }
  return x;
}

Bytes contents(int fd) {
  Bytes bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
  EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  return bytes;
}

struct Made {
  convert::Encoded encoded;
  Bytes bytes;
  std::size_t samples = 0;
};

// `path` read and its first `mostKept` bytes encoded into a memory file.
Made encodeFile(const std::string& path, uint64_t mostKept) {
  std::size_t frames = 0;
  std::string error;
  std::optional<convert::AudioRead> input =
      convert::readAudio(path, {}, "test: reading", nullptr, frames, error);
  EXPECT_TRUE(input) << error;
  if (!input) return {};
  const int fd = ::memfd_create("test", MFD_CLOEXEC);
  Made made;
  made.samples = input->encoder->length();
  made.encoded = convert::encodeInto(*input->encoder, fd, mostKept, "test", nullptr, error);
  EXPECT_TRUE(made.encoded.written) << error;
  made.bytes = contents(fd);
  ::close(fd);
  return made;
}

class AudioToVoice : public ::testing::Test {
 protected:
  testing_support::TempDir dir_;
};

TEST_F(AudioToVoice, ReadingFindsTheRateTheFramesAndTheSamplesTakenAsSilence) {
  std::vector<float> x = tone();
  x[10] = std::numeric_limits<float>::quiet_NaN();
  x[20] = std::numeric_limits<float>::infinity();
  x[30] = -std::numeric_limits<float>::infinity();
  const std::string path = dir_.str() + "/in.wav";
  writeWav(path, x);
  std::size_t frames = 0;
  std::string error;
  const std::optional<convert::AudioRead> input =
      convert::readAudio(path, {}, "test: reading", nullptr, frames, error);
  ASSERT_TRUE(input) << error;
  EXPECT_EQ(input->rate, kRate);
  EXPECT_EQ(input->framesRead, x.size());
  EXPECT_EQ(input->nonFinite, 3u);
  // At the player's rate, the same half second.
  EXPECT_NEAR(static_cast<double>(input->encoder->length()), 16571.97 / 2, 1.0);

  EXPECT_FALSE(convert::readAudio(dir_.str() + "/none.wav", {}, "", nullptr, frames, error));
  EXPECT_NE(error, "");
}

TEST_F(AudioToVoice, AnEncodingCutShortIsTheStartOfTheWholeOne) {
  const std::string path = dir_.str() + "/in.wav";
  writeWav(path, tone());
  const Made whole = encodeFile(path, convert::kAllBytes);
  ASSERT_EQ(whole.bytes.size(), (whole.samples + 7) / 8);
  for (const uint64_t mostKept : {uint64_t{1}, uint64_t{100}, uint64_t{whole.bytes.size() - 1},
                                  uint64_t{whole.bytes.size()}, uint64_t{whole.bytes.size() + 9}}) {
    SCOPED_TRACE(mostKept);
    const Made cut = encodeFile(path, mostKept);
    const std::size_t kept = std::min<std::size_t>(mostKept, whole.bytes.size());
    EXPECT_EQ(cut.bytes, Bytes(whole.bytes.begin(), whole.bytes.begin() + kept));
    // The progress ends where the last pass stops: the samples past the
    // bytes kept are not counted.
    const uint64_t unneeded = mostKept * 8 >= cut.samples ? 0 : cut.samples - mostKept * 8;
    EXPECT_EQ(cut.encoded.counted, whole.encoded.counted - unneeded);
  }
}

TEST_F(AudioToVoice, AWriteThatFailsIsSaidAndNotWritten) {
  const std::string path = dir_.str() + "/in.wav";
  writeWav(path, tone());
  std::size_t frames = 0;
  std::string error;
  std::optional<convert::AudioRead> input =
      convert::readAudio(path, {}, "", nullptr, frames, error);
  ASSERT_TRUE(input) << error;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The pipe's reading end takes no writes.
  const convert::Encoded encoded =
      convert::encodeInto(*input->encoder, pipeFds[0], convert::kAllBytes, "", nullptr, error);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  EXPECT_FALSE(encoded.written);
  EXPECT_NE(error, "");
}

TEST_F(AudioToVoice, PlainAudioCarriesNoVoiceBits) {
  const std::string path = dir_.str() + "/in.wav";
  writeWav(path, tone());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(convert::carriedVoiceBits(fd));
  ::close(fd);
}

}  // namespace
