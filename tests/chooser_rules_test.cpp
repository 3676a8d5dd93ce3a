// The file chooser's rules without a bus or a process: which way is tried,
// the line when there is none, a file URI's path, the filters and zenity's
// command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "host/chooser/chooser_way.hpp"
#include "host/chooser/file_uri.hpp"
#include "host/chooser/portal_message.hpp"
#include "host/chooser/recording_filters.hpp"
#include "host/chooser/zenity_arguments.hpp"
#include "host/edit/save_copy.hpp"
#include "testing/temp_dir.hpp"

namespace {

using host::chooser::ChooserMode;
using host::chooser::ChooserWay;
using host::chooser::PortalState;
using host::chooser::WayFacts;

// While the portal is untried it is chosen whether or not zenity exists. Once the portal has any
// failure state (no bus, no portal, refused), zenity is chosen if present, and otherwise none.
TEST(ChooserWay, ThePortalFirstThenZenityThenNone) {
  struct Case {
    PortalState portal;
    bool zenity;
    ChooserWay way;
  };
  const Case cases[] = {
      {PortalState::kUntried, false, ChooserWay::kPortal},
      {PortalState::kUntried, true, ChooserWay::kPortal},
      {PortalState::kNoBus, true, ChooserWay::kZenity},
      {PortalState::kNoPortal, true, ChooserWay::kZenity},
      {PortalState::kFailed, true, ChooserWay::kZenity},
      {PortalState::kNoBus, false, ChooserWay::kNone},
      {PortalState::kNoPortal, false, ChooserWay::kNone},
      {PortalState::kFailed, false, ChooserWay::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::chooser::nextWay(WayFacts{c.portal, c.zenity}), c.way)
        << "portal " << static_cast<int>(c.portal) << ", zenity " << c.zenity;
  }
}

// The portal state gives the reason in brackets: "no desktop portal", "no session bus" or "the
// desktop portal refused". The mode gives the advice: -o NAME when saving, the name on the command
// line when opening.
TEST(ChooserWay, TheLineNamesWhatIsMissingAndHowToGiveTheName) {
  struct Case {
    ChooserMode mode;
    PortalState portal;
    const char* line;
  };
  const Case cases[] = {
      {ChooserMode::kSave, PortalState::kNoPortal,
       "malvix: no file chooser here (no desktop portal, zenity not installed): give the name "
       "with -o NAME"},
      {ChooserMode::kSave, PortalState::kNoBus,
       "malvix: no file chooser here (no session bus, zenity not installed): give the name with "
       "-o NAME"},
      {ChooserMode::kOpen, PortalState::kFailed,
       "malvix: no file chooser here (the desktop portal refused, zenity not installed): give "
       "the recording's name when starting: malvix NAME"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::chooser::unavailableLine(c.mode, WayFacts{c.portal, false}), c.line);
  }
}

// Percent escapes decode in either case of hex, and "%25" becomes a lone "%". The scheme matches
// in any case, and the host may be empty or localhost.
TEST(FileUri, ALocalFileUriGivesItsDecodedPath) {
  struct Case {
    const char* uri;
    const char* path;
  };
  const Case cases[] = {
      {"file:///home/me/take.wav", "/home/me/take.wav"},
      {"file:///home/me/my%20take.voi", "/home/me/my take.voi"},
      {"file:///tmp/caf%C3%A9.voi", "/tmp/caf\xC3\xA9.voi"},
      {"file:///tmp/%e2%80%93.wav", "/tmp/\xE2\x80\x93.wav"},  // lower-case hex
      {"FILE:///tmp/a", "/tmp/a"},                             // the scheme in any case
      {"file://localhost/tmp/a", "/tmp/a"},
      {"file:///tmp/100%25.voi", "/tmp/100%.voi"},
      {"file:///tmp/\xC3\xA9 raw", "/tmp/\xC3\xA9 raw"},  // unescaped bytes kept as they are
  };
  for (const Case& c : cases) {
    // why carries the reason for a refusal and is printed if a case that should pass is refused.
    std::string why;
    const auto path = host::chooser::pathOfFileUri(c.uri, why);
    ASSERT_TRUE(path.has_value()) << c.uri << ": " << why;
    EXPECT_EQ(*path, c.path) << c.uri;
  }
}

TEST(FileUri, AnythingButALocalFilesUriIsRefusedInOneLine) {
  struct Case {
    const char* uri;
    const char* why;
  };
  const Case cases[] = {
      {"https://example.org/a.wav", "is not a local file"},
      {"sftp://host/a.wav", "is not a local file"},
      {"/tmp/a.wav", "is not a local file"},
      {"file:/tmp/a.wav", "is not a local file"},
      {"file://otherhost/tmp/a.wav", "is not a file on this computer"},
      {"file://", "is not a file on this computer"},
      {"file:///tmp/a%2", "is not a well-formed file name"},
      {"file:///tmp/a%zz", "is not a well-formed file name"},
      {"file:///tmp/a%00b", "is not a well-formed file name"},
      {"file:///tmp/a%2Fb", "is not a well-formed file name"},  // no file name holds a slash
      {"file:///tmp/a?b", "is not a well-formed file name"},
      {"file:///tmp/a#b", "is not a well-formed file name"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(host::chooser::pathOfFileUri(c.uri, why).has_value()) << c.uri;
    EXPECT_THAT(why, testing::HasSubstr(c.why)) << c.uri;
    EXPECT_THAT(why, testing::StartsWith("the chooser gave ")) << c.uri;
    EXPECT_EQ(why.find('\n'), std::string::npos) << c.uri;
  }
  // The refusal quotes the URI, so a raw newline in it must come out escaped for the line to stay
  // single.
  std::string why;
  EXPECT_FALSE(host::chooser::pathOfFileUri("https://x/\nforged", why).has_value());
  EXPECT_EQ(why.find('\n'), std::string::npos) << "a newline in the URI is shown escaped";
}

// The first filter follows the proposed name's extension in any case. No extension, an unknown one
// such as .mp3, one only on a folder ("dir.wav/take"), or a name that is only ".wav" gives the
// voice filter instead.
TEST(RecordingFilters, EachSavedKindIsOfferedAndTheProposedOneComesFirst) {
  struct Case {
    const char* proposed;
    const char* first;
  };
  const Case cases[] = {
      {"take-edited.wav", "WAV audio (.wav)"},       {"take-edited.WAV", "WAV audio (.wav)"},
      {"take.aif", "AIFF audio (.aiff, .aif)"},      {"take.ogg", "Ogg Vorbis audio (.ogg)"},
      {"ZAR-edited.VOI", "Voice recordings (.voi)"}, {"take", "Voice recordings (.voi)"},
      {"take.mp3", "Voice recordings (.voi)"},       {"dir.wav/take", "Voice recordings (.voi)"},
      {"take.Flac", "FLAC audio (.flac)"},           {".wav", "Voice recordings (.voi)"},
  };
  for (const Case& c : cases) {
    const auto filters = host::chooser::saveFilters(c.proposed);
    ASSERT_EQ(filters.size(), 6U) << c.proposed;
    EXPECT_EQ(filters.front().name, c.first) << c.proposed;
    EXPECT_EQ(filters.back().name, "All files");
    EXPECT_THAT(filters.back().patterns, testing::ElementsAre("*"));
  }
  // Every pattern but "*" names an extension the save writes as what it says.
  const auto filters = host::chooser::saveFilters("take.voi");
  int patterns = 0;
  for (const auto& filter : filters) {
    for (const std::string& pattern : filter.patterns) {
      if (pattern == "*") continue;
      ++patterns;
      // substr(1) drops the '*', so "*.WAV" becomes "x.WAV", which saveFormatOf must accept; each
      // offered extension is thereby tied to a format the save can write.
      EXPECT_NE(host::saveFormatOf("x" + pattern.substr(1)), host::SaveFormat::kRefused) << pattern;
    }
  }
  // Six extensions, each in lower and upper case, make 12 patterns. With "take.voi" the voice
  // filter is first, so WAV is second.
  EXPECT_EQ(patterns, 12) << "voi wav flac ogg aiff aif, each in both cases";
  EXPECT_THAT(filters[1].patterns, testing::ElementsAre("*.wav", "*.WAV"));
}

TEST(RecordingFilters, OpenOffersEveryRecordingThenVoiceFilesThenAll) {
  const auto filters = host::chooser::openFilters();
  ASSERT_EQ(filters.size(), 3U);
  EXPECT_THAT(filters[0].patterns,
              testing::ElementsAre("*.voi", "*.VOI", "*.wav", "*.WAV", "*.flac", "*.FLAC", "*.ogg",
                                   "*.OGG", "*.aiff", "*.AIFF", "*.aif", "*.AIF"));
  EXPECT_THAT(filters[1].patterns, testing::ElementsAre("*.voi", "*.VOI"));
  EXPECT_THAT(filters[2].patterns, testing::ElementsAre("*"));
}

TEST(PortalMessage, ParentAndRequestPathAreWhatThePortalExpects) {
  // A window id of 0 gives an empty parent. Any other id gives "x11:" and the id in lower-case hex
  // without 0x, up to the full 32-bit 0xffffffff.
  EXPECT_EQ(host::chooser::portalParent(0), "");
  EXPECT_EQ(host::chooser::portalParent(0x4a0000e), "x11:4a0000e");
  EXPECT_EQ(host::chooser::portalParent(0xffffffffULL), "x11:ffffffff");
  // The unique bus name loses its ':' and has every '.' turned into '_', then the handle token
  // follows: ":1.42" becomes "1_42".
  EXPECT_EQ(host::chooser::requestPath(":1.42", "malvix_7_1"),
            "/org/freedesktop/portal/desktop/request/1_42/malvix_7_1");
  EXPECT_EQ(host::chooser::requestPath(":12.3.4", "t"),
            "/org/freedesktop/portal/desktop/request/12_3_4/t");
}

TEST(ZenityArguments, SaveAndOpenAskForWhatTheRequestSays) {
  using host::chooser::ChooserRequest;
  // The window 0x2c00007 reaches zenity as --attach in decimal, 46137351. --filename joins folder
  // and name with '/', and each filter becomes "name | patterns", the patterns separated by
  // spaces.
  const ChooserRequest save{
      ChooserMode::kSave, "Save as",
      "/home/me/takes",   "a b.wav",
      0x2c00007,          {{"WAV audio (.wav)", {"*.wav", "*.WAV"}}, {"All files", {"*"}}}};
  EXPECT_THAT(host::chooser::zenityArguments(save),
              testing::ElementsAre("--file-selection", "--save", "--title=Save as",
                                   "--filename=/home/me/takes/a b.wav",
                                   "--file-filter=WAV audio (.wav) | *.wav *.WAV",
                                   "--file-filter=All files | *", "--modal", "--attach=46137351"));
  // The folder, ending in '/', is the whole --filename and the name goes unused. With no filters
  // and window 0, no --file-filter, --modal or --attach appears. An empty folder leaves --filename
  // out.
  const ChooserRequest open{ChooserMode::kOpen, "Open", "/srv/", "ignored.voi", 0, {}};
  EXPECT_THAT(host::chooser::zenityArguments(open),
              testing::ElementsAre("--file-selection", "--title=Open", "--filename=/srv/"));
  const ChooserRequest bare{ChooserMode::kOpen, "Open", "", "", 0, {}};
  EXPECT_THAT(host::chooser::zenityArguments(bare),
              testing::ElementsAre("--file-selection", "--title=Open"));
}

// findOnPath walks the ':'-separated list in order. It returns the full path of the first
// executable file found in an absolute folder, or an empty string when there is none.
TEST(ZenityArguments, OnlyAnExecutableFileInAnAbsoluteFolderIsFound) {
  const testing_support::TempDir dir;
  const std::filesystem::path& root = dir.path();
  // "folder/zenity" is made a directory, so the "folder" entry holds a zenity that is not a file.
  for (const char* folder : {"plain", "exec", "folder/zenity", "later"}) {
    std::filesystem::create_directories(root / folder);
  }
  // Files written through ofstream get no execute bit, so plain/zenity stays non-executable, while
  // the exec and later copies are made 0755 just below.
  std::ofstream(root / "plain/zenity") << "#!/bin/sh\n";
  std::ofstream(root / "exec/zenity") << "#!/bin/sh\n";
  std::ofstream(root / "later/zenity") << "#!/bin/sh\n";
  ::chmod((root / "exec/zenity").c_str(), 0755);
  ::chmod((root / "later/zenity").c_str(), 0755);
  const std::string r = root.string();
  struct Case {
    std::string path;
    std::string found;
  };
  // Neither the empty first entry nor plain's non-executable zenity yields a match, so the answer
  // is the empty string, the same as for an empty list.
  const Case cases[] = {
      {r + "/plain:" + r + "/exec", r + "/exec/zenity"},     // not executable: passed over
      {r + "/folder:" + r + "/later", r + "/later/zenity"},  // a folder named zenity: passed over
      {r + "/exec:" + r + "/later", r + "/exec/zenity"},     // the first one found
      {"exec:" + r + "/later", r + "/later/zenity"},         // a relative folder: passed over
      {":" + r + "/plain", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::chooser::findOnPath("zenity", c.path), c.found) << c.path;
  }
}

}  // namespace
