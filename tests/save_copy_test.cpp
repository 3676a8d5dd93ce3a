// Saving a copy of the editor's recording: the names it goes to, and that a
// copy saved and read back is the recording, as a voice file through the
// program's own loading and as a WAV file byte for byte voi2wav's rendering
// of the same bytes.
#include "host/edit/save_copy.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/edit/edit_history.hpp"
#include "malvix/voice_buffer.hpp"
#include "testing/run_tool.hpp"
#include "testing/temp_dir.hpp"
#include "tests/editor_fixture.hpp"

namespace {

using namespace malvix;
using testing_support::runTool;
using testing_support::slurp;
using testing_support::TempDir;

TEST(SaveNames, TheSuffixGoesBeforeTheExtensionInTheInputsFolder) {
  struct Case {
    const char* input;
    const char* suffix;
    const char* expected;
  };
  const Case cases[] = {
      {"ZAR.VOI", "-edited", "ZAR-edited.VOI"},
      {"ZAR.VOI", "-recovered", "ZAR-recovered.VOI"},
      {"/home/me/takes/zar.voi", "-edited", "/home/me/takes/zar-edited.voi"},
      {"takes/two.dots.voi", "-edited", "takes/two.dots-edited.voi"},
      {"take", "-edited", "take-edited"},
      {"my.takes/take", "-edited", "my.takes/take-edited"},
      {".voi", "-edited", ".voi-edited"},
      {"dir/.voi", "-edited", "dir/.voi-edited"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::nameBeside(c.input, c.suffix), c.expected) << c.input;
  }
}

TEST(SaveNames, AWavNameEndsInDotWavInAnyCase) {
  struct Case {
    const char* name;
    bool wav;
  };
  const Case cases[] = {{"a.wav", true},   {"A.WAV", true},      {"dir/x.Wav", true},
                        {".wav", true},    {"a.VOI", false},     {"wav", false},
                        {"a.wave", false}, {"a.wav.voi", false}, {"awav", false}};
  for (const Case& c : cases) EXPECT_EQ(host::isWavName(c.name), c.wav) << c.name;
}

struct SaveCopy : testing_support::EditorFixture {
  TempDir dir;

  // The recording the program loads from `file`, as C:ZAR.VOI, on a
  // machine of its own.
  std::vector<uint8_t> reload(const std::filesystem::path& file) {
    m.reset();
    TempDir driveC;
    std::filesystem::copy_file(file, driveC.path() / "ZAR.VOI");
    pc::MachineConfig c;
    c.driveC = driveC.str();
    c.err = [](std::string_view) {};
    m = std::make_unique<pc::Machine>(c);
    Reset_Program();
    std::vector<uint8_t> loaded;
    const int status = m->run([&] {
      Load_Voice();
      for (int32_t i = 0; i < Play_Len; ++i) loaded.push_back(Buf[i]);
    });
    EXPECT_EQ(status, 0);
    return loaded;
  }
};

TEST_F(SaveCopy, ACopySavedAndReadBackIsTheRecording) {
  struct Case {
    bool edited;
    const char* name;
  };
  const Case cases[] = {{false, "ZAR-edited.VOI"},
                        {true, "ZAR-edited.VOI"},
                        {false, "copy.wav"},
                        {true, "COPY.WAV"},
                        {true, "no-extension"}};
  std::vector<uint8_t> original(3000);
  for (std::size_t i = 0; i < original.size(); ++i) {
    original[i] = static_cast<uint8_t>(i * 7 + i / 300);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.edited ? ", edited" : ", unedited"));
    boot(original);
    host::EditHistory history;
    m->statePort().setKeeper(&history);
    pass();
    if (c.edited) {
      // Block (1) from byte 150 to 450, reversed, then deleted part way:
      // pick, 1 Begin, pick, End, Reverse; pick, End, Delete.
      for (const auto& [x, y] : {std::pair{100, 200}, {380, 290}, {300, 200}, {380, 320}}) {
        click(x, y);
      }
      click(220, 60);  // Reverse
      click(200, 200);
      click(380, 320);
      click(270, 30);  // Delete
    }
    pass();
    m->statePort().setKeeper(nullptr);
    ASSERT_TRUE(history.current()) << "the editor told no state";
    const std::vector<uint8_t> recording = *history.current()->recording;
    EXPECT_EQ(recording != original, c.edited);
    EXPECT_EQ(history.unsaved(), c.edited);

    const std::filesystem::path saved = dir.path() / c.name;
    std::string error;
    ASSERT_TRUE(host::saveRecording(saved.string(), recording, error, {})) << error;
    if (!host::isWavName(c.name)) {
      EXPECT_EQ(reload(saved), recording);
    } else {
      // voi2wav's rendering of a voice file of the same bytes.
      const std::filesystem::path voice = dir.path() / "same.voi";
      std::ofstream(voice, std::ios::binary)
          .write(reinterpret_cast<const char*>(recording.data()),
                 static_cast<std::streamsize>(recording.size()));
      const auto run = runTool({{VOI2WAV_BINARY, voice.string(), "ref.wav"}, dir.path()});
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string ours = slurp(saved);
      EXPECT_GT(ours.size(), 44 + recording.size());
      EXPECT_TRUE(ours == slurp(dir.path() / "ref.wav")) << "differs from voi2wav's rendering";
    }
  }
}

TEST_F(SaveCopy, AFailedSaveSaysWhyAndLeavesNothing) {
  // A name in a folder that is not there, and a name that is a folder.
  std::filesystem::create_directory(dir.path() / "taken.VOI");
  const std::string names[] = {(dir.path() / "missing" / "x.VOI").string(),
                               (dir.path() / "taken.VOI").string()};
  for (const std::string& name : names) {
    std::string error;
    EXPECT_FALSE(host::saveRecording(name, {1, 2, 3}, error, {})) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  // Nothing but the folder made above.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
