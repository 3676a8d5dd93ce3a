/*
 * Decides where a copy is saved, and what the window says about it, from PlaceFacts alone, without
 * touching the file system. firstPlace picks the chosen name or the data folder. savePlaced calls
 * the caller's write at that place and, while it fails, at nextPlace, recording each attempt in a
 * SaveOutcome. whyElsewhere and saveMessage then turn the outcome into a message box. Every
 * fallback keeps the file name and swaps only the folder for facts.dataFolder.
 */
#include "host/edit/save_place.hpp"

#include "lib/files/shown_name.hpp"

namespace host {
namespace {

using malvix::files::shownName;

constexpr std::string_view kUsr = "/usr";

// Whether `path` is `folder` or below it, by whole names.
bool within(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  // Trailing slashes are trimmed, but a lone "/" is kept. A match must end at a slash or at the
  // path's end, so "/usr" covers "/usr/lib" but not "/usrlocal"; an empty folder matches nothing.
  if (folder.empty() || !path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // This is used only in messages, so a bare name gets words instead of a path; "/x" gives "/".
  if (slash == std::string::npos) return "the current folder";
  return slash == 0 ? "/" : path.substr(0, slash);
}

SavePlace inDataFolder(const PlaceFacts& facts, PlaceReason reason, std::string why) {
  // Only the last part of wanted is kept: "/usr/share/a.voi" with data folder D becomes "D/a.voi".
  return SavePlace{facts.dataFolder + "/" + fileNameOf(facts.wanted), reason, std::move(why)};
}

}  // namespace

std::string dataFolderOf(const char* xdgDataHome, const char* home) {
  // A relative value is ignored just like an unset variable.
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/malvix";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/malvix";
  return {};
}

bool isPackageFolder(std::string_view folder, const std::vector<std::string>& packageFolders) {
  if (within(folder, kUsr)) return true;
  for (const std::string& package : packageFolders) {
    if (within(folder, package)) return true;
  }
  return false;
}

bool othersMayReplaceNames(const FolderFacts& folder) {
  constexpr unsigned kSticky = 01000;
  constexpr unsigned kGroupWrite = 0020;
  constexpr unsigned kOthersWrite = 0002;
  // For example, a folder owned by root with mode 01777 gives false because of the sticky bit,
  // while mode 0775 with a group other than the user's gives true.
  if (folder.owner != folder.user && folder.owner != 0) return true;
  if ((folder.mode & kSticky) != 0) return false;
  return (folder.mode & kOthersWrite) != 0 ||
         ((folder.mode & kGroupWrite) != 0 && folder.group != folder.userGroup);
}

SavePlace firstPlace(const PlaceFacts& facts) {
  // With no data folder, or for a stream, the chosen name is the only place tried.
  if (!facts.dataFolder.empty() && !facts.stream) {
    // The package check comes before writability, so it decides when both hold.
    if (facts.packageFolder) return inDataFolder(facts, PlaceReason::kPackageFolder, {});
    if (!facts.folderError.empty()) {
      return inDataFolder(facts, PlaceReason::kNotWritable, facts.folderError);
    }
    if (facts.chosen && facts.othersFolder) {
      return inDataFolder(facts, PlaceReason::kOthersFolder, {});
    }
  }
  return SavePlace{facts.wanted, PlaceReason::kWanted, {}};
}

std::optional<SavePlace> nextPlace(const PlaceFacts& facts, const SavePlace& failed,
                                   const std::string& error) {
  // Only a failure at the chosen name falls back, and only once: the data-folder attempt carries
  // kWriteFailed, so its failure ends savePlaced's loop.
  if (failed.reason != PlaceReason::kWanted || facts.dataFolder.empty() || facts.stream) {
    return std::nullopt;
  }
  return inDataFolder(facts, PlaceReason::kWriteFailed, error);
}

const std::string& SaveOutcome::path() const {
  return saved ? attempts.back().place.path : wanted;
}

bool SaveOutcome::elsewhere() const {
  return saved && attempts.back().place.reason != PlaceReason::kWanted;
}

SaveOutcome savePlaced(const PlaceFacts& facts,
                       const std::function<bool(const SavePlace&, std::string&)>& write) {
  // At most two attempts are made: the first place, then at most one data-folder place.
  SaveOutcome outcome{facts.wanted, {}, false};
  std::optional<SavePlace> place = firstPlace(facts);
  while (place) {
    std::string error;
    outcome.saved = write(*place, error);
    outcome.attempts.push_back(SaveAttempt{*place, error});
    if (outcome.saved) break;
    place = nextPlace(facts, *place, error);
  }
  return outcome;
}

std::string whyElsewhere(const std::string& wanted, const SavePlace& place) {
  switch (place.reason) {
    case PlaceReason::kPackageFolder:
      return shownName(folderOf(wanted)) + " belongs to the installed Malvix and is never written.";
    case PlaceReason::kOthersFolder:
      return shownName(folderOf(wanted)) +
             " can be changed by other users, so Malvix makes no copy of its own there.";
    case PlaceReason::kNotWritable:
      return shownName(folderOf(wanted)) + " cannot be written (" + place.why + ").";
    case PlaceReason::kWriteFailed:
      return shownName(wanted) + " could not be written (" + place.why + ").";
    case PlaceReason::kWanted:
      break;
  }
  return {};
}

SaveMessage saveMessage(const SaveOutcome& outcome) {
  SaveMessage message;
  if (outcome.saved && !outcome.elsewhere()) return message;
  message.box = true;
  // savePlaced always records at least one attempt, which front() needs here.
  const SavePlace& first = outcome.attempts.front().place;
  if (outcome.saved) {
    message.title = "Malvix: saved elsewhere";
    message.text = "The recording was saved in Malvix's own folder, as\n" +
                   shownName(outcome.path()) + "\n\n" +
                   whyElsewhere(outcome.wanted, outcome.attempts.back().place);
    return message;
  }
  message.failed = true;
  message.title = "Malvix: not saved";
  message.text = "The recording could not be saved.\n";
  // A first place that was already in the data folder gets its reason once; each attempt's own
  // error follows it.
  if (first.reason != PlaceReason::kWanted)
    message.text += whyElsewhere(outcome.wanted, first) + "\n";
  for (const SaveAttempt& attempt : outcome.attempts) {
    message.text += shownName(attempt.place.path) + ": " + attempt.error + "\n";
  }
  message.text += "The edits are kept in the window.";
  return message;
}

}  // namespace host
