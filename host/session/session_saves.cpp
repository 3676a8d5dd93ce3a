// The session's saves: Ctrl+S and the question's Save as the user's copy,
// and the recovery copy a signal or a lost display saves.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/edit/place_probe.hpp"
#include "host/edit/save_copy.hpp"
#include "host/process/termination_signals.hpp"
#include "host/session/session.hpp"
#include "lib/cli/plural.hpp"
#include "lib/files/own_descriptor.hpp"
#include "lib/files/replace_file.hpp"
#include "lib/files/shown_name.hpp"

namespace host {
namespace {

using malvix::files::shownName;

// How long a recovery copy may wait for a FIFO's reader or a full pipe:
// the editor is being ended.
constexpr auto kRecoveryWait = std::chrono::seconds(2);

BoxKind boxKindOf(const SaveMessage& message) {
  return message.failed ? BoxKind::kError : BoxKind::kWarning;
}

}  // namespace

// Tells a save that could not even be tried: a status line and a message
// box, where the user is looking.
void Session::showNoFreeName(const std::string& wanted) {
  const std::string why = "every numbered name beside it is taken";
  std::fprintf(status_, "malvix: could not save the recording as %s: %s\n",
               shownName(wanted).c_str(), why.c_str());
  std::fflush(status_);
  tell(Box{BoxKind::kError,
           "Malvix: not saved",
           "The recording could not be saved as " + shownName(wanted) + ":\n" + why,
           {}},
       "show that the save failed");
}

// What the save place's message says of `outcome`, in a box (none when the
// copy is where it was wanted).
void Session::showSaveOutcome(const SaveOutcome& outcome) {
  const SaveMessage message = saveMessage(outcome);
  if (!message.box) return;
  tell(Box{boxKindOf(message), message.title, message.text, {}}, "show a message box");
}

SaveOutcome Session::savePlacedAs(const std::string& wanted, const std::vector<uint8_t>& recording,
                                  bool voiceFile, bool chosen, const KeepWaiting& keepWaiting,
                                  uint64_t* size) const {
  const PlaceFacts facts = placeFacts(wanted, packageFolders_, chosen);
  return savePlaced(facts, [&](const SavePlace& place, std::string& error) {
    const bool inDataFolder = place.reason != PlaceReason::kWanted;
    if (inDataFolder && !makeFolder(facts.dataFolder, error)) return false;
    const malvix::files::CopyRules rules{chosen || inDataFolder, copyMode_};
    return voiceFile ? saveVoiceFile(place.path, recording, error, keepWaiting, size, &rules)
                     : saveRecording(place.path, recording, error, keepWaiting, size, &rules);
  });
}

KeepWaiting Session::waitingForUser(const std::string& target) {
  return [this, target, told = false]() mutable {
    if (!told) {
      told = true;
      std::fprintf(status_,
                   "malvix: waiting for %s to take the recording; Esc in the window gives up\n",
                   shownName(target).c_str());
      std::fflush(status_);
      ui_.setTitle("Waiting for " + shownName(target) + " (Esc gives up) \u2013 Malvix");
      titleSet_ = false;
    }
    return !signalPending() && !ui_.givesUpWaiting();
  };
}

SaveNames Session::names() const {
  return saveNames(input_, saveAs_, part(), nameMaxOf(input_));
}

bool Session::taken(const std::string& name) const {
  const auto takenAt = [this](const std::string& path) {
    return nameTaken(nameState(path, written_.count(path) != 0));
  };
  if (takenAt(name)) return true;
  // A copy that cannot go where it is asked for goes into the data folder
  // under the same file name: a file of another run there is kept too.
  const std::string folder = dataFolder();
  return !folder.empty() && takenAt(folder + "/" + std::filesystem::path(name).filename().string());
}

std::string Session::wholePath(const std::string& path) {
  if (malvix::files::ownDescriptor(path)) return path;  // standard output, a descriptor
  std::error_code unknown;
  const std::filesystem::path whole = std::filesystem::absolute(path, unknown);
  return unknown ? path : whole.lexically_normal().string();
}

std::string Session::saveName() const {
  const SaveNames all = names();
  return saveTarget(all, [this](const std::string& n) { return taken(n); }).value_or(all.save);
}

bool Session::save() {
  const std::optional<pc::EditorState> state = history_.current();
  if (!state) return false;
  const SaveNames all = names();
  const std::optional<std::string> target =
      saveTarget(all, [this](const std::string& n) { return taken(n); });
  if (!target) {
    showNoFreeName(all.save);
    showClosingNote(noteAfterSave(note_, false));
    return false;
  }
  // Only a regular file is replaced; a FIFO or a device takes the copy.
  std::error_code notThere;
  const bool replacing = all.usersSave && std::filesystem::is_regular_file(*target, notThere) &&
                         written_.count(*target) == 0;
  uint64_t size = 0;  // the file written, not the recording: a WAV is larger
  const SaveOutcome outcome = savePlacedAs(*target, *state->recording, false, !all.usersSave,
                                           waitingForUser(*target), &size);
  if (outcome.saved) {
    history_.saved(state->recording);
    tellJournal();
    written_.insert(outcome.path());
    // A name chosen in the window is told each time: the title names
    // only the input otherwise.
    savedAs_ = outcome.path() == all.save && !saveAsChosen_ ? "" : outcome.path();
    lastSave_ = wholePath(outcome.path());
    told_ = TitleNotice{savedNotice(lastSave_), std::nullopt};
    titleSet_ = false;
  }
  tellSaved(outcome, *target, size, replacing);
  // A save given up for a signal is followed by the recovery copy, told on
  // standard error; no box holds that up.
  if (!signalPending()) showSaveOutcome(outcome);
  showTitle();
  showClosingNote(noteAfterSave(note_, outcome.saved));
  return outcome.saved;
}

// The status line of a save: where it went (and why there), or why not.
void Session::tellSaved(const SaveOutcome& outcome, const std::string& target, uint64_t size,
                        bool replacing) {
  if (outcome.saved) {
    std::fprintf(status_, "malvix: saved the recording (%s) as %s%s\n",
                 malvix::cli::counted(size, "byte", "bytes").c_str(),
                 shownName(outcome.path()).c_str(),
                 replacing && !outcome.elsewhere() ? ", replacing the file that was there" : "");
    if (outcome.elsewhere()) {
      std::fprintf(status_, "malvix: %s\n",
                   whyElsewhere(target, outcome.attempts.back().place).c_str());
    }
  } else {
    std::fprintf(status_, "malvix: could not save the recording as %s: %s\n",
                 shownName(target).c_str(), outcome.attempts.back().error.c_str());
  }
  std::fflush(status_);
}

void Session::saveRecoveryCopy(const std::string& why) {
  if (!savesRecoveryCopy(history_.unsaved())) return;
  const std::optional<pc::EditorState> state = history_.current();
  const SaveNames all = names();
  const std::optional<std::string> target =
      recoveryTarget(all, [this](const std::string& n) { return taken(n); });
  if (!target) {
    std::fprintf(stderr,
                 "malvix: %s: the unsaved edits could not be saved as %s: every numbered "
                 "name beside it is taken\n",
                 why.c_str(), shownName(all.recovery).c_str());
    return;
  }
  // No message box while the program is being ended: standard error says
  // where the copy went, and why there. A FIFO or a full pipe is waited
  // for a little, and not past a further signal.
  const auto until = std::chrono::steady_clock::now() + kRecoveryWait;
  const KeepWaiting briefly = [until] {
    return !signalPending() && std::chrono::steady_clock::now() < until;
  };
  const SaveOutcome outcome = savePlacedAs(*target, *state->recording, true, true, briefly);
  if (outcome.saved) {
    history_.saved(state->recording);
    tellJournal();
    written_.insert(outcome.path());
    std::fprintf(stderr, "malvix: %s: the unsaved edits were saved as %s\n", why.c_str(),
                 shownName(outcome.path()).c_str());
    tellInTitle(savedNotice(wholePath(outcome.path())));
    if (outcome.elsewhere()) {
      std::fprintf(stderr, "malvix: %s\n",
                   whyElsewhere(*target, outcome.attempts.back().place).c_str());
    }
  } else {
    std::fprintf(stderr, "malvix: %s: the unsaved edits could not be saved as %s: %s\n",
                 why.c_str(), shownName(*target).c_str(), outcome.attempts.back().error.c_str());
  }
}

}  // namespace host
