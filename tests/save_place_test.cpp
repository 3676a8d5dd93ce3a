// Where a copy of the editor's work goes, as tables: the data folder from
// the environment, which folders are a package's, the place of the first
// attempt and of the next after a failure, a whole save through a writer
// that fails where told, what the window says of each outcome, and
// which data folder is the user's own.
#include "host/edit/save_place.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/edit/place_probe.hpp"
#include "testing/temp_dir.hpp"

namespace {

using host::PlaceFacts;
using host::PlaceReason;
using host::SavePlace;

// This is the data folder dataFolderOf gives for home /home/u with no XDG_DATA_HOME. The other
// tables use it as the place copies fall back to.
constexpr const char* kData = "/home/u/.local/share/malvix";

// An absolute XDG_DATA_HOME wins, with "malvix" beneath it. Otherwise HOME's .local/share/malvix
// is used. When neither is usable the result is the empty string, which the later tables treat as
// having no data folder.
TEST(SavePlace, DataFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* folder;
  };
  const Case cases[] = {
      {"/x/data", "/home/u", "/x/data/malvix"},
      {nullptr, "/home/u", "/home/u/.local/share/malvix"},
      {"", "/home/u", "/home/u/.local/share/malvix"},
      {"relative", "/home/u", "/home/u/.local/share/malvix"},  // only absolute paths count
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"/x/data", nullptr, "/x/data/malvix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(host::dataFolderOf(c.xdg, c.home), c.folder);
  }
}

// A folder is a package's when it is /usr, an installed folder, or beneath one of these, compared
// by whole path components.
TEST(SavePlace, PackageFolders) {
  const std::vector<std::string> installed = {"/opt/mx/share/malvix", "/srv/p/share/malvix/"};
  struct Case {
    const char* folder;
    bool package;
  };
  const Case cases[] = {
      {"/usr", true},
      {"/usr/share/malvix", true},
      {"/usr/local/share/malvix", true},
      {"/usrdata", false},  // whole names only
      {"/home/u/usr", false},
      {"/opt/mx/share/malvix", true},
      {"/opt/mx/share/malvix/sub", true},
      {"/opt/mx/share/malvix2", false},
      {"/opt/mx/share", false},
      {"/srv/p/share/malvix", true},  // a trailing slash in the list is no matter
      {"/home/u/takes", false},
      {"/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(host::isPackageFolder(c.folder, installed), c.package);
  }
  // With no installed folders only /usr counts, and an empty entry in the list matches nothing,
  // not even as a prefix of every path.
  EXPECT_FALSE(host::isPackageFolder("/opt/mx/share/malvix", {}));
  EXPECT_FALSE(host::isPackageFolder("/opt", {""}));
}

// Going by the cases, PlaceFacts holds, in order: the name asked for, whether its folder is a
// package's, why the folder cannot be written (empty if it can), the data folder, whether it is a
// stream, whether Malvix chose the name, and whether others may change the folder. Each move to
// the data folder keeps the file name and drops its folder.
TEST(SavePlace, FirstPlace) {
  struct Case {
    const char* what;
    PlaceFacts facts;
    const char* path;
    PlaceReason reason;
    const char* why;
  };
  // The rows show the order of the checks. A stream, or a missing data folder, keeps the name
  // asked for before anything else. A package's folder is redirected with no why, even when it
  // also cannot be written. A folder that cannot be written passes its error on as the why.
  const Case cases[] = {
      {"a folder that can be written",
       {"takes/a-edited.voi", false, "", kData},
       "takes/a-edited.voi",
       PlaceReason::kWanted,
       ""},
      {"a package's folder",
       {"/usr/share/malvix/ZAR-edited.VOI", true, "", kData},
       "/home/u/.local/share/malvix/ZAR-edited.VOI",
       PlaceReason::kPackageFolder,
       ""},
      {"a package's folder that cannot be written either",
       {"/usr/share/malvix/ZAR-edited.VOI", true, "Permission denied", kData},
       "/home/u/.local/share/malvix/ZAR-edited.VOI",
       PlaceReason::kPackageFolder,
       ""},
      {"a folder that cannot be written",
       {"/ro/x.wav", false, "Read-only file system", kData},
       "/home/u/.local/share/malvix/x.wav",
       PlaceReason::kNotWritable,
       "Read-only file system"},
      {"a bare name in a folder that cannot be written",
       {"ZAR-edited.VOI", false, "Permission denied", kData},
       "/home/u/.local/share/malvix/ZAR-edited.VOI",
       PlaceReason::kNotWritable,
       "Permission denied"},
      {"no data folder: the name chosen is tried anyway",
       {"/ro/x.voi", false, "Permission denied", ""},
       "/ro/x.voi",
       PlaceReason::kWanted,
       ""},
      {"no data folder, a package's folder",
       {"/usr/share/malvix/x.voi", true, "", ""},
       "/usr/share/malvix/x.voi",
       PlaceReason::kWanted,
       ""},
      {"a stream in a package's folder: written where it is",
       {"/usr/share/malvix/pipe.voi", true, "", kData, true},
       "/usr/share/malvix/pipe.voi",
       PlaceReason::kWanted,
       ""},
      {"a stream in a folder that cannot be written: written where it is",
       {"-", false, "Permission denied", kData, true},
       "-",
       PlaceReason::kWanted,
       ""},
      // A folder others may change: Malvix's own names go to its data
      // folder, the user's own name stays the user's.
      {"a name Malvix chose in a folder others may change",
       {"/shared/ZAR-edited.VOI", false, "", kData, false, true, true},
       "/home/u/.local/share/malvix/ZAR-edited.VOI",
       PlaceReason::kOthersFolder,
       ""},
      {"the user's own name in a folder others may change",
       {"/shared/out.voi", false, "", kData, false, false, true},
       "/shared/out.voi",
       PlaceReason::kWanted,
       ""},
      {"a name Malvix chose in a folder only the user may change",
       {"/mine/ZAR-edited.VOI", false, "", kData, false, true, false},
       "/mine/ZAR-edited.VOI",
       PlaceReason::kWanted,
       ""},
      {"no data folder: Malvix's own name is made there all the same",
       {"/shared/ZAR-edited.VOI", false, "", "", false, true, true},
       "/shared/ZAR-edited.VOI",
       PlaceReason::kWanted,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SavePlace place = host::firstPlace(c.facts);
    EXPECT_EQ(place.path, c.path);
    EXPECT_EQ(place.reason, c.reason);
    EXPECT_EQ(place.why, c.why);
  }
}

// Who may replace a name in a folder: its owner, and without the sticky
// bit anyone who may write into it.
TEST(SavePlace, FoldersWhereOthersMayReplaceNames) {
  // FolderFacts holds, in order, the folder's mode, its owner and group, and the running user and
  // group.
  constexpr unsigned kUser = 1000;
  constexpr unsigned kGroup = 1000;
  constexpr unsigned kOther = 65534;
  struct Case {
    const char* what;
    host::FolderFacts folder;
    bool others;
  };
  // Others may replace names when someone other than the user or root owns the folder. They may
  // also do so when the folder is writable, without the sticky bit, by everyone or by a group the
  // user is not in. Root's own folders count as the user's, but for root running in another user's
  // folder the owner counts as others.
  const Case cases[] = {
      {"the user's own 0755", {0755, kUser, kGroup, kUser, kGroup}, false},
      {"the user's own 0777, not sticky", {0777, kUser, kGroup, kUser, kGroup}, true},
      {"root's 0777, not sticky", {0777, 0, 0, kUser, kGroup}, true},
      {"root's 1777 (/tmp)", {01777, 0, 0, kUser, kGroup}, false},
      {"root's 0755", {0755, 0, 0, kUser, kGroup}, false},
      {"another user's 0755", {0755, kOther, kOther, kUser, kGroup}, true},
      {"another user's 1777: the owner may still", {01777, kOther, kOther, kUser, kGroup}, true},
      {"group-writable, the user's own group", {0775, kUser, kGroup, kUser, kGroup}, false},
      {"group-writable, another group", {0775, kUser, 100, kUser, kGroup}, true},
      {"group-writable, another group, sticky", {01775, kUser, 100, kUser, kGroup}, false},
      {"root running in another user's 0700", {0700, kOther, kOther, 0, 0}, true},
      {"root running in its own 0755", {0755, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::othersMayReplaceNames(c.folder), c.others);
  }
}

// A single retry follows only a failed write at the name asked for, and only when there is a data
// folder and the target is not a stream. The retry goes to the data folder under the same file
// name.
TEST(SavePlace, NextPlace) {
  const PlaceFacts facts{"/full/x.voi", false, "", kData};
  const PlaceFacts noData{"/full/x.voi", false, "", ""};
  const PlaceFacts stream{"/full/x.voi", false, "", kData, true};
  // `wanted` and `data` stand for a first attempt at the asked-for name and at the data folder.
  // nextPlace tells them apart, so nothing follows a failure at the data folder.
  const SavePlace wanted{"/full/x.voi", PlaceReason::kWanted, ""};
  const SavePlace data{std::string(kData) + "/x.voi", PlaceReason::kNotWritable,
                       "Permission denied"};
  struct Case {
    const char* what;
    // These references bind to the locals above, which outlive the cases array.
    const PlaceFacts& facts;
    const SavePlace& failed;
    bool next;
  };
  const Case cases[] = {
      {"the name chosen failed: the data folder", facts, wanted, true},
      {"the data folder failed: nothing more", facts, data, false},
      {"no data folder: nothing more", noData, wanted, false},
      {"a stream failed (a reader gone, a wait given up): nothing more", stream, wanted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The error passed in becomes the next place's why, and the next place's reason is
    // kWriteFailed whatever the failed place's reason was.
    const auto next = host::nextPlace(c.facts, c.failed, "No space left on device");
    ASSERT_EQ(next.has_value(), c.next);
    if (!next) continue;
    EXPECT_EQ(next->path, std::string(kData) + "/x.voi");
    EXPECT_EQ(next->reason, PlaceReason::kWriteFailed);
    EXPECT_EQ(next->why, "No space left on device");
  }
}

// A whole save through a writer that fails at the paths it is given, and
// what the window says of it.
TEST(SavePlace, SaveAndMessage) {
  // Every redirect in these rows lands here: the data folder joined with the file name.
  const std::string fallback = std::string(kData) + "/x.voi";
  // What the window says: nothing for a copy where it was asked, a warning
  // naming the copy and why for one elsewhere, an error with each attempt
  // when nothing was written.
  enum class Said { kNothing, kElsewhere, kNotSaved };
  // `tried` is the order of paths the writer is handed. `path` is what the outcome names, and on
  // total failure that is the name asked for, even when it was never tried.
  struct Case {
    const char* what;
    PlaceFacts facts;
    std::set<std::string> failing;
    std::vector<std::string> tried;
    const char* path;
    Said said;
    std::string why;              // the box's own lines
    const char* shown = nullptr;  // the copy as the box names it, when not `path`
  };
  const Case cases[] = {
      {"written where wanted",
       {"/w/x.voi", false, "", kData},
       {},
       {"/w/x.voi"},
       "/w/x.voi",
       Said::kNothing,
       ""},
      {"the folder cannot be written",
       {"/ro/x.voi", false, "Permission denied", kData},
       {},
       {fallback},
       "/home/u/.local/share/malvix/x.voi",
       Said::kElsewhere,
       "/ro cannot be written (Permission denied)."},
      {"a package's folder",
       {"/usr/share/malvix/x.voi", true, "", kData},
       {},
       {fallback},
       "/home/u/.local/share/malvix/x.voi",
       Said::kElsewhere,
       "/usr/share/malvix belongs to the installed Malvix and is never written."},
      {"the write fails (a full disk)",
       {"/full/x.voi", false, "", kData},
       {"/full/x.voi"},
       {"/full/x.voi", fallback},
       "/home/u/.local/share/malvix/x.voi",
       Said::kElsewhere,
       "/full/x.voi could not be written (cannot write /full/x.voi)."},
      {"both fail",
       {"/full/x.voi", false, "", kData},
       {"/full/x.voi", fallback},
       {"/full/x.voi", fallback},
       "/full/x.voi",
       Said::kNotSaved,
       "/full/x.voi: cannot write /full/x.voi\n"
       "/home/u/.local/share/malvix/x.voi: cannot write /home/u/.local/share/malvix/x.voi\n"},
      {"a folder that is not there, and the data folder fails",
       {"/nonexistent/dir/x.voi", false, "No such file or directory", kData},
       {fallback},
       {fallback},
       "/nonexistent/dir/x.voi",
       Said::kNotSaved,
       "/nonexistent/dir cannot be written (No such file or directory).\n"
       "/home/u/.local/share/malvix/x.voi: cannot write /home/u/.local/share/malvix/x.voi\n"},
      {"a name Malvix chose in a folder others may change",
       {"/shared/x.voi", false, "", kData, false, true, true},
       {},
       {fallback},
       "/home/u/.local/share/malvix/x.voi",
       Said::kElsewhere,
       "/shared can be changed by other users, so Malvix makes no copy of its own there."},
      {"names that would forge lines are shown escaped",
       {"/a\nb/x\tc.voi", false, "", kData},
       {"/a\nb/x\tc.voi"},
       {"/a\nb/x\tc.voi", std::string(kData) + "/x\tc.voi"},
       "/home/u/.local/share/malvix/x\tc.voi",
       Said::kElsewhere,
       "/a\\nb/x\\tc.voi could not be written (cannot write /a\nb/x\tc.voi).",
       "/home/u/.local/share/malvix/x\\tc.voi"},
      {"no data folder, the write fails",
       {"/ro/x.voi", false, "Permission denied", ""},
       {"/ro/x.voi"},
       {"/ro/x.voi"},
       "/ro/x.voi",
       Said::kNotSaved,
       "/ro/x.voi: cannot write /ro/x.voi\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> tried;
    const host::SaveOutcome outcome =
        host::savePlaced(c.facts, [&](const SavePlace& place, std::string& error) {
          tried.push_back(place.path);
          if (c.failing.count(place.path) == 0) return true;
          error = "cannot write " + place.path;
          return false;
        });
    const bool saved = c.said != Said::kNotSaved;
    const bool box = c.said != Said::kNothing;
    EXPECT_EQ(tried, c.tried);
    EXPECT_EQ(outcome.saved, saved);
    EXPECT_EQ(outcome.path(), c.path);
    EXPECT_EQ(outcome.elsewhere(), saved && box);
    const host::SaveMessage message = host::saveMessage(outcome);
    EXPECT_EQ(message.box, box);
    EXPECT_EQ(message.failed, c.said == Said::kNotSaved);
    switch (c.said) {
      case Said::kNothing:
        EXPECT_EQ(message.title, "");
        EXPECT_EQ(message.text, "");
        break;
      case Said::kElsewhere:
        EXPECT_EQ(message.title, "Malvix: saved elsewhere");
        // A copy saved elsewhere is reported as fixed text, then the copy's path as shown, then a
        // blank line, then the reason. The path is escaped when it holds a newline or tab. The
        // reason names the folder and its error for a folder that cannot be written, or the path
        // and the writer's error for a failed write.
        EXPECT_EQ(message.text, "The recording was saved in Malvix's own folder, as\n" +
                                    std::string(c.shown != nullptr ? c.shown : c.path) + "\n\n" +
                                    c.why);
        break;
      case Said::kNotSaved:
        EXPECT_EQ(message.title, "Malvix: not saved");
        // A failure lists one line per attempt, each ending in a newline, so c.why runs straight
        // into the closing sentence. A folder refused before any write shows as its own "cannot be
        // written" line.
        EXPECT_EQ(message.text, "The recording could not be saved.\n" + c.why +
                                    "The edits are kept in the window.");
        break;
    }
  }
}

// The data folder is written into only while it is the user's own:
// another user's folder, or a link of theirs standing for it, is refused.
// Another user is played by chown'ing to nobody, which only root may do.
TEST(SavePlace, TheDataFolderIsUsedOnlyWhileItIsTheUsersOwn) {
  // Giving a file to another user with chown needs root, so the test is skipped for any other
  // user.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
  namespace fs = std::filesystem;
  constexpr uid_t kNobody = 65534;
  enum class There {
    kNothing,
    kOwnFolder,
    kOthersFolder,
    kOwnLink,
    kOthersLink,
    kLinkToOthers,
    kFile
  };
  struct Case {
    const char* what;
    There there;
    bool used;
  };
  const Case cases[] = {
      {"nothing there: made", There::kNothing, true},
      {"the user's own folder", There::kOwnFolder, true},
      {"another user's folder", There::kOthersFolder, false},
      {"the user's own link to their folder", There::kOwnLink, true},
      {"another user's link to the user's folder", There::kOthersLink, false},
      {"the user's link to another user's folder", There::kLinkToOthers, false},
      {"a file", There::kFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    // The data folder sits two levels down in a fresh temporary folder, and each case creates or
    // replaces only its last component.
    const fs::path data = dir.path() / "share" / "malvix";
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(data.parent_path());
    switch (c.there) {
      case There::kNothing:
        break;
      case There::kOwnFolder:
      case There::kOthersFolder:
        fs::create_directory(data);
        if (c.there == There::kOthersFolder) {
          ASSERT_EQ(::chown(data.c_str(), kNobody, kNobody), 0);
        }
        break;
      case There::kOwnLink:
      case There::kOthersLink:
      case There::kLinkToOthers:
        fs::create_directory(elsewhere);
        // The three link cases all put a directory link at the data folder's name pointing at
        // `elsewhere`. They differ only in who owns the link or its target.
        fs::create_directory_symlink(elsewhere, data);
        if (c.there == There::kOthersLink) {
          // lchown changes the owner of the link itself, whereas chown would follow it to
          // `elsewhere`.
          ASSERT_EQ(::lchown(data.c_str(), kNobody, kNobody), 0);
        }
        if (c.there == There::kLinkToOthers) {
          ASSERT_EQ(::chown(elsewhere.c_str(), kNobody, kNobody), 0);
        }
        break;
      case There::kFile:
        // A one-byte plain file takes the folder's name.
        dir.write("share/malvix", {1});
        break;
    }
    std::string error;
    // makeFolder reports whether the folder may be used, and a refusal's error begins with the
    // folder's path and a colon.
    EXPECT_EQ(host::makeFolder(data.string(), error), c.used) << error;
    if (c.used) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(data.string() + ": "), std::string::npos) << error;
    }
    if (c.there == There::kNothing) {
      struct stat st {};
      ASSERT_EQ(::stat(data.c_str(), &st), 0);
      // A folder makeFolder creates must get mode 0700. Masking with 07777 keeps the setuid,
      // setgid and sticky bits in the comparison, so none of them may be set.
      EXPECT_EQ(st.st_mode & 07777, 0700U);
    }
  }
}

}  // namespace
