// Where a copy of the editor's work is written, decided from plain values:
// the name chosen, in its own folder when that folder can be written and
// is not an installed package's; otherwise, and when writing there fails,
// the same file name in Malvix's own data folder. And what the window says
// about it. The session (host/session/session.hpp) gathers the facts
// (host/edit/place_probe.hpp) and carries the decisions out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Malvix's data folder: $XDG_DATA_HOME/malvix when that is an absolute
// path, else HOME/.local/share/malvix; empty when neither is known.
// nullptr stands for a variable not set.
std::string dataFolderOf(const char* xdgDataHome, const char* home);

// Whether `folder` (absolute, normalised) is a package's: /usr or below it,
// or one of `packageFolders` (Malvix's installed data) or below it.
bool isPackageFolder(std::string_view folder, const std::vector<std::string>& packageFolders);

// A folder as stat sees it, and the user running Malvix.
struct FolderFacts {
  unsigned mode = 0;  // st_mode's permission bits (07777)
  unsigned owner = 0;
  unsigned group = 0;
  unsigned user = 0;       // the effective user
  unsigned userGroup = 0;  // and group
};
// Whether another user may replace a name in the folder, so that a name
// Malvix chooses there could be swapped for a link between two saves: a
// folder owned by another user than the user and root (its owner may
// always change it), or one whose group (not the user's own) or everyone
// may write into it without the sticky bit (which keeps each name its
// owner's).
bool othersMayReplaceNames(const FolderFacts& folder);

// What is known of the name chosen before anything is written.
struct PlaceFacts {
  std::string wanted;  // the name chosen, as the user sees it
  bool packageFolder = false;
  std::string folderError;  // why its folder cannot be written; empty: it can
  std::string dataFolder;   // empty when there is none
  // The name stands for a stream: standard output, a FIFO, a device. Its
  // bytes go to whoever reads them, where a copy elsewhere is no stand-in:
  // written there alone, whatever its folder, and a failure (a reader gone,
  // the user giving up the wait) is the save's.
  bool stream = false;
  // Malvix chose the name (a default copy's, a recovery copy's), rather
  // than the user (-o): never made where others may replace names.
  bool chosen = false;
  bool othersFolder = false;  // its folder is one othersMayReplaceNames says of
};

// Why a copy is written where it is.
enum class PlaceReason {
  kWanted,         // the name chosen
  kPackageFolder,  // its folder is an installed package's, never written
  kOthersFolder,   // a name Malvix chose, in a folder others may change
  kNotWritable,    // its folder cannot be written
  kWriteFailed,    // writing it there failed
};

struct SavePlace {
  std::string path;
  PlaceReason reason = PlaceReason::kWanted;
  std::string why;  // the error that sent it there, for the last two
};

// Where the first attempt writes: the data folder at once for a package's
// folder, for a name Malvix chose in a folder others may change, or for a
// folder that cannot be written (when there is a data folder and the name
// is no stream).
SavePlace firstPlace(const PlaceFacts& facts);
// After writing at `failed` went wrong with `error`: the data folder when
// that was the name chosen and no stream; nothing more once the data
// folder failed.
std::optional<SavePlace> nextPlace(const PlaceFacts& facts, const SavePlace& failed,
                                   const std::string& error);

// How a save ended: each place written at, in order, with its error
// (empty for the one that was written).
struct SaveAttempt {
  SavePlace place;
  std::string error;
};
struct SaveOutcome {
  std::string wanted;
  std::vector<SaveAttempt> attempts;
  bool saved = false;  // the last attempt wrote the copy
  // Where the copy is; the name chosen when nothing was written.
  const std::string& path() const;
  // The copy was written elsewhere than the name chosen.
  bool elsewhere() const;
};

// Writes through `write` at the first place and, while it fails, at the
// next.
SaveOutcome savePlaced(const PlaceFacts& facts,
                       const std::function<bool(const SavePlace&, std::string&)>& write);

// Why a copy is at `place` and not at `wanted`, in a sentence; empty for
// kWanted.
std::string whyElsewhere(const std::string& wanted, const SavePlace& place);

// What the window says about a save.
struct SaveMessage {
  bool box = false;     // shown in a message box: a failure or a copy elsewhere
  bool failed = false;  // the box is an error, nothing was written
  std::string title;    // the box's title
  std::string text;     // the box's text
};
SaveMessage saveMessage(const SaveOutcome& outcome);

}  // namespace host
