// Drive C: a host directory seen through DOS's name rules. Files are named
// by short names (up to eight characters, optionally a dot and up to three
// more) matched without regard to case; a path cannot leave the directory,
// by ".." or by a link, and only regular files open.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_result.hpp"

namespace pc {

// A path on drive C as its names in capitals, from the root down, with "."
// and ".." already resolved.
using DosPath = std::vector<std::string>;

class DriveC {
 public:
  // `root`: the host directory that is drive C.
  // A file in the root that stands for the host file at `hostPath`,
  // wherever that is: `dosName` (a short name, in capitals) opens it, in
  // place of any entry of that name in the directory.
  struct PresentedFile {
    std::string dosName;
    std::string hostPath;
  };

  explicit DriveC(std::string root, std::vector<PresentedFile> presented = {})
      : root_(std::move(root)), presented_(std::move(presented)) {}

  const std::string& root() const { return root_; }

  // The names of the DOS path `name` ("C:\SUB\ZAR.VOI", "zar.voi",
  // "SUB/../ZAR.VOI"; either slash separates, and every path starts at the
  // root). Path not found for another drive or a ".." above the root; file
  // not found when no name is left or one left is not a short name.
  static DosResult<DosPath> split(std::string_view name);
  // Whether `name` is a short name: one to eight name characters (letters,
  // digits and !#$%&'()-@^_`{}~), optionally a dot and one to three more.
  static bool isShortName(std::string_view name);
  // Whether the host directory entry `hostName` is the one DOS calls
  // `dosName` (in capitals). Entries that are not short names are not seen.
  static bool matches(std::string_view hostName, std::string_view dosName);

  // Opens the file at `path` for reading: a host descriptor, which the
  // caller closes. Path not found when drive C or a directory on the way
  // is missing, file not found when the file is, access denied for a link
  // that leads out of drive C or for what is not a regular file.
  DosResult<int> openForReading(const DosPath& path) const;

  // Why `path` did not open with `error`, in the host's terms, for the user:
  // the host's absolute path as far as it exists (the rest in DOS's
  // capitals) and what is wrong there.
  std::string whyNotOpened(const DosPath& path, DosError error) const;

 private:
  // The presented file `path` names, if any.
  const PresentedFile* presentedAt(const DosPath& path) const;

  std::string root_;
  std::vector<PresentedFile> presented_;
};

}  // namespace pc
