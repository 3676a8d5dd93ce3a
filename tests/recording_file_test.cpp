// The file named on the editor's command line made ready for the virtual
// PC: a voice file where it is, a pipe read into memory, an audio file
// converted into memory exactly as wav2voi converts it, and every file it
// cannot take refused in one line naming it.
#include "host/app/recording_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "testing/run_tool.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::RunTool;
using testing_support::TempDir;

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RecordingFile : ::testing::Test {
  TempDir dir;
  std::string at(const char* name) const { return (dir.path() / name).string(); }
  void SetUp() override {
    dir.write("take.voi", {0x0F, 0xF0, 0x55});
    dir.write("empty.voi", {});
    const auto sox = RunTool({{"/bin/sh", "-c",
                               "sox -R -D -n -r 22050 -c 2 -b 16 tone.wav synth 0.5 sine 300 && "
                               "sox -R -D -n -r 8000 -c 1 -b 16 silent.wav trim 0 0"},
                              dir.path()});
    ASSERT_EQ(sox.status, 0) << sox.err;
  }
};

TEST_F(RecordingFile, AVoiceFileIsPresentedWhereItIs) {
  std::string error;
  for (const char* name : {"take.voi", "empty.voi"}) {
    const auto recording = host::openRecording(at(name), error);
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->hostPath, fs::canonical(at(name)).string());
    EXPECT_EQ(recording->memoryFd, -1);
    EXPECT_EQ(recording->convertedFrom, "");
  }
}

TEST_F(RecordingFile, APipeIsReadIntoMemoryToItsEnd) {
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  std::thread writer([this] {
    std::ofstream out(at("pipe"), std::ios::binary);
    for (int i = 0; i < 100000; ++i) out.put(static_cast<char>(i * 7));
  });
  std::string error;
  const auto recording = host::openRecording(at("pipe"), error);
  writer.join();
  ASSERT_TRUE(recording) << error;
  ASSERT_GE(recording->memoryFd, 0);
  const std::vector<uint8_t> got = bytesOf(recording->hostPath);
  ASSERT_EQ(got.size(), 100000u);
  for (int i = 0; i < 100000; i += 997) EXPECT_EQ(got[static_cast<std::size_t>(i)], uint8_t(i * 7));
  ::close(recording->memoryFd);
}

TEST_F(RecordingFile, AnAudioFileIsConvertedAsWav2voiConvertsIt) {
  const auto wav2voi = RunTool({{WAV2VOI_BINARY, "tone.wav", "tone.voi"}, dir.path()});
  ASSERT_EQ(wav2voi.status, 0) << wav2voi.err;
  std::string error;
  const auto recording = host::openRecording(at("tone.wav"), error);
  ASSERT_TRUE(recording) << error;
  EXPECT_EQ(recording->convertedFrom, "WAV audio");
  ASSERT_GE(recording->memoryFd, 0);
  const std::vector<uint8_t> converted = bytesOf(recording->hostPath);
  EXPECT_EQ(converted.size(), 1036u);  // 0.5 s at 16,571.97 samples a second, 8 a byte
  EXPECT_EQ(converted, bytesOf(at("tone.voi")));
  ::close(recording->memoryFd);
}

TEST_F(RecordingFile, WhatCannotBeTakenIsOneLineNamingIt) {
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {at("missing.voi"), at("missing.voi") + ": No such file or directory"},
      {dir.str(), dir.str() + ": is a folder, not a file"},
      {"/dev/null", "/dev/null: is not a regular file (a device); copy it into a file first"},
      {at("silent.wav"),
       at("silent.wav") + ": is WAV audio that cannot be converted (it holds no audio)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(host::openRecording(c.name, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
