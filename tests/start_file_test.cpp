// Which recording malvix opens when it starts, as a table, and how it finds
// ZAR.VOI in a folder (any case, as drive C does).
#include "host/app/start_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_dir.hpp"

namespace {

using host::StartFile;

TEST(StartFile, Choice) {
  struct Case {
    bool given;
    bool inFolder;
    bool demo;
    StartFile start;
  };
  const Case cases[] = {
      {true, true, true, StartFile::kGiven},
      {true, false, false, StartFile::kGiven},
      {false, true, true, StartFile::kCurrentFolder},
      {false, true, false, StartFile::kCurrentFolder},
      {false, false, true, StartFile::kInstalledDemo},
      {false, false, false, StartFile::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.given << c.inFolder << c.demo);
    EXPECT_EQ(host::startFile(c.given, c.inFolder, c.demo), c.start);
  }
}

TEST(StartFile, VoiceFileInFolder) {
  struct Case {
    const char* name;  // the one file in the folder; "" for none
    bool holds;
  };
  const Case cases[] = {
      {"ZAR.VOI", true},   {"zar.voi", true},         {"Zar.Voi", true}, {"ZAR.VOI.bak", false},
      {"XZAR.VOI", false}, {"ZAR-edited.VOI", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::TempDir folder;
    if (c.name[0] != '\0') std::ofstream(folder.path() / c.name) << "x";
    EXPECT_EQ(host::holdsVoiceFile(folder.path()), c.holds);
  }
  EXPECT_FALSE(host::holdsVoiceFile("/nonexistent/folder"));
}

}  // namespace
