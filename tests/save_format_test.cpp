// The kind of file a copy's name asks for, and that the file written is
// that kind as other readers see it (libsndfile, `file`, SoX), of the size
// the save reports; that a WAV or FLAC copy opened again gives back exactly
// the bits saved, so that saving again changes nothing; and that a name
// Malvix cannot write is refused.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/app/recording_file.hpp"
#include "host/edit/save_copy.hpp"
#include "lib/render/render_wav.hpp"
#include "lib/render/speaker_synth.hpp"
#include "testing/run_tool.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using host::SaveFormat;
using testing_support::runTool;
using testing_support::slurp;
using testing_support::TempDir;
using Bytes = std::vector<uint8_t>;

// The kind follows the last extension only, in any case. A folder's extension, a name that is only
// ".wav" and unknown extensions all give a voice file. Audio extensions Malvix does not write are
// refused, even when they come after ".wav".
TEST(SaveFormat, TheNamesExtensionInAnyCaseGivesTheKind) {
  struct Case {
    const char* name;
    SaveFormat format;
  };
  const Case cases[] = {
      {"ZAR.VOI", SaveFormat::kVoice},        {"take.voi", SaveFormat::kVoice},
      {"take", SaveFormat::kVoice},           {"take.txt", SaveFormat::kVoice},
      {"dir.wav/take", SaveFormat::kVoice},   {".wav", SaveFormat::kVoice},
      {"take.wav.bak", SaveFormat::kVoice},   {"take.wav", SaveFormat::kWav},
      {"TAKE.WAV", SaveFormat::kWav},         {"a/b.Wav", SaveFormat::kWav},
      {"take.flac", SaveFormat::kFlac},       {"TAKE.FLAC", SaveFormat::kFlac},
      {"take.ogg", SaveFormat::kOgg},         {"take.aiff", SaveFormat::kAiff},
      {"take.AIF", SaveFormat::kAiff},        {"take.mp3", SaveFormat::kRefused},
      {"take.MP3", SaveFormat::kRefused},     {"take.opus", SaveFormat::kRefused},
      {"take.au", SaveFormat::kRefused},      {"take.m4a", SaveFormat::kRefused},
      {"take.wav.mp3", SaveFormat::kRefused}, {"take.mp3.voi", SaveFormat::kVoice},
  };
  for (const Case& c : cases) EXPECT_EQ(host::saveFormatOf(c.name), c.format) << c.name;
}

// The message names the extension lowercased, whatever its case in the name, and a name that is
// not refused gives the empty string.
TEST(SaveFormat, ARefusedNameIsOneLineNamingItsExtensionAndTheOnesTaken) {
  EXPECT_EQ(host::refusedSaveName("take.MP3"),
            "Malvix cannot write .mp3 files; it saves .voi (or a name without an audio "
            "extension), .wav, .flac, .ogg, .aiff or .aif");
  EXPECT_EQ(host::refusedSaveName("take.wav"), "");
  EXPECT_EQ(host::refusedSaveName("take"), "");
}

// Each test gets its own temporary folder, and at() places a bare name inside it.
struct SavedFile : ::testing::Test {
  TempDir dir;
  Bytes recording = TempDir::pattern(5001, 0x3C);
  std::string at(const std::string& name) const { return (dir.path() / name).string(); }

  // What libsndfile opens the file as (its major format), and its samples
  // as 16-bit; a format of 0 when it opens none.
  struct Opened {
    int format = 0;
    int rate = 0;
    std::vector<int16_t> samples;
  };
  static Opened openWithLibsndfile(const std::string& path) {
    Opened opened;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return opened;
    // Masking with SF_FORMAT_TYPEMASK keeps the container and drops the sample encoding, so a FLAC
    // file compares as SF_FORMAT_FLAC whatever its bit depth.
    opened.format = info.format & SF_FORMAT_TYPEMASK;
    opened.rate = info.samplerate;
    opened.samples.resize(static_cast<std::size_t>(info.frames));
    // The vector is first sized to the frame count the header claims, then cut to the count
    // sf_read_short returned, so a short read leaves no zero samples behind.
    opened.samples.resize(
        static_cast<std::size_t>(sf_read_short(file, opened.samples.data(), info.frames)));
    sf_close(file);
    return opened;
  }
  // The first line `file` gives for `path`, without the name.
  std::string fileSays(const std::string& path) const {
    // -b leaves the path out of the output, and running through env finds `file` on the PATH.
    const auto run = runTool({{"/usr/bin/env", "file", "-b", path}, dir.path()});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
};

TEST_F(SavedFile, EachNameIsWrittenAsTheKindItSays) {
  struct Case {
    const char* name;
    int libsndfile;    // its major format, 0 for none (a voice file)
    const char* file;  // what `file` says it begins with
    bool lossless;     // whether libsndfile reads voi2wav's samples exactly
  };
  const Case cases[] = {
      {"take.voi", 0, "", false},
      {"TAKE", 0, "", false},
      {"take.wav", SF_FORMAT_WAV, "RIFF (little-endian) data, WAVE audio", true},
      {"TAKE.WAV", SF_FORMAT_WAV, "RIFF (little-endian) data, WAVE audio", true},
      {"take.flac", SF_FORMAT_FLAC, "FLAC audio bitstream data, 16 bit, mono, 44.1 kHz", true},
      {"take.ogg", SF_FORMAT_OGG, "Ogg data, Vorbis audio, mono, 44100 Hz", false},
      {"take.aiff", SF_FORMAT_AIFF, "IFF data, AIFF audio", true},
      {"take.aif", SF_FORMAT_AIFF, "IFF data, AIFF audio", true},
  };
  // These are the reference samples: the recording rendered at the default WAV rate and gain. Each
  // lossless kind must hold them exactly, and each audio kind must match their count.
  const std::vector<int16_t> rendered =
      malvix::render::renderVoice(recording.data(), recording.size(),
                                  malvix::render::kWavDefaultRate, malvix::render::kWavGain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    uint64_t size = 0;
    ASSERT_TRUE(host::saveRecording(at(c.name), recording, error, {}, &size)) << error;
    // The size the save reports must be the size on disk, not the recording's length.
    EXPECT_EQ(size, fs::file_size(at(c.name)));
    const Opened opened = openWithLibsndfile(at(c.name));
    EXPECT_EQ(opened.format, c.libsndfile);
    if (c.libsndfile == 0) {
      // The voice file: the bytes themselves, nothing else.
      EXPECT_TRUE(slurp(at(c.name)) == std::string(recording.begin(), recording.end()));
      // `file` must not take the raw voice bytes for any audio format.
      EXPECT_EQ(fileSays(at(c.name)).find("audio"), std::string::npos);
      continue;
    }
    // rfind with position 0 matches only at the start, so this checks that the output begins with
    // c.file.
    EXPECT_EQ(fileSays(at(c.name)).rfind(c.file, 0), 0u) << fileSays(at(c.name));
    EXPECT_EQ(opened.rate, malvix::render::kWavDefaultRate);
    EXPECT_EQ(opened.samples.size(), rendered.size());
    if (c.lossless) {
      EXPECT_TRUE(opened.samples == rendered) << "not voi2wav's samples";
    }
    const auto sox = runTool({{"/usr/bin/env", "sox", at(c.name), "-n", "stat"}, dir.path()});
    EXPECT_EQ(sox.status, 0) << sox.err;
    // sox's stat effect prints its report on standard error, hence the search in err.
    EXPECT_NE(sox.err.find("Samples read:"), std::string::npos) << sox.err;
    const auto soxi = runTool({{"/usr/bin/env", "soxi", "-s", at(c.name)}, dir.path()});
    // soxi -s prints the sample count alone, followed by a newline.
    EXPECT_EQ(soxi.out, std::to_string(rendered.size()) + "\n") << soxi.err;
  }
}

// WAV and FLAC copies give back the voice bytes themselves when opened. OGG and AIFF copies give
// only their encoded sound, so no second save is tried for them.
TEST_F(SavedFile, AWavOrFlacCopyOpensAsTheBitsSavedAndSavesAgainUnchanged) {
  struct Case {
    const char* first;
    const char* second;
    bool kept;  // whether opening gives the bits back (else it encodes the sound)
  };
  const Case cases[] = {
      {"one.wav", "two.wav", true},  {"one.flac", "two.flac", true},  {"one.WAV", "two.voi", true},
      {"one.ogg", "two.ogg", false}, {"one.aiff", "two.aiff", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    std::string error;
    ASSERT_TRUE(host::saveRecording(at(c.first), recording, error, {})) << error;
    const auto opened = host::openRecording(at(c.first), error);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(opened->keptVoiceBits, c.kept);
    // The bits are read through hostPath while memoryFd is still open, and the descriptor is
    // closed only afterwards.
    const std::string bits = slurp(opened->hostPath);
    ::close(opened->memoryFd);
    EXPECT_EQ(bits == std::string(recording.begin(), recording.end()), c.kept);
    if (!c.kept) continue;
    ASSERT_TRUE(host::saveRecording(at(c.second), Bytes(bits.begin(), bits.end()), error, {}));
    // Saving the reopened bits under the same kind must reproduce the first file byte for byte,
    // and saving them under a voice name writes them as they are.
    if (host::saveFormatOf(c.second) == host::saveFormatOf(c.first)) {
      EXPECT_TRUE(slurp(at(c.first)) == slurp(at(c.second))) << "the second save differs";
    } else {
      EXPECT_TRUE(slurp(at(c.second)) == bits);
    }
  }
}

TEST_F(SavedFile, ANameMalvixCannotWriteIsRefusedAndNothingWritten) {
  for (const char* name : {"take.mp3", "take.OPUS", "take.au"}) {
    std::string error;
    EXPECT_FALSE(host::saveRecording(at(name), recording, error, {})) << name;
    // The refusal's error is exactly the one line refusedSaveName gives for that name.
    EXPECT_EQ(error, host::refusedSaveName(name));
    EXPECT_FALSE(fs::exists(at(name))) << name;
  }
}

// For every name here, saveVoiceFile writes the raw bytes whatever the extension, even a refused
// one, and reports the recording's length as the size.
TEST_F(SavedFile, TheRecoveryCopyIsAVoiceFileWhateverItsName) {
  for (const char* name : {"take-recovered.wav", "take-recovered.flac", "take-recovered.mp3"}) {
    std::string error;
    uint64_t size = 0;
    ASSERT_TRUE(host::saveVoiceFile(at(name), recording, error, {}, &size)) << name << error;
    EXPECT_EQ(size, recording.size());
    EXPECT_TRUE(slurp(at(name)) == std::string(recording.begin(), recording.end())) << name;
  }
}

}  // namespace
