#include "host/edit/work_policy.hpp"

#include <cstdio>

#include "host/edit/save_copy.hpp"
#include "lib/voice/voice_time.hpp"

namespace host {
namespace {

constexpr std::string_view kProgramName = "Malvix";
constexpr std::string_view kTitleDash = " \u2013 ";  // an en dash between spaces

// `name` without its extension (a dot in its folder or at its start is none).
std::string_view withoutExtension(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot <= nameStart ? name : name.substr(0, dot);
}

std::string_view fileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "m:ss.sss", as voice times are given (lib/voice/voice_time.hpp).
std::string clockTime(uint64_t milliseconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu.%03llu",
                static_cast<unsigned long long>(milliseconds / 60000),
                static_cast<unsigned long long>(milliseconds / 1000 % 60),
                static_cast<unsigned long long>(milliseconds % 1000));
  return text;
}

}  // namespace

SaveNames saveNames(std::string_view input, std::string_view saveAs, bool part) {
  const std::string_view mark = part ? "-part" : "";
  SaveNames names;
  names.usersSave = !saveAs.empty();
  names.save =
      names.usersSave ? std::string(saveAs) : nameBeside(input, std::string(mark) + "-edited");
  names.recovery = std::string(withoutExtension(input)) + std::string(mark) + "-recovered.voi";
  return names;
}

std::optional<std::string> freeName(std::string_view wanted, const NameTaken& taken) {
  std::string name(wanted);
  for (int n = 2; taken(name); ++n) {
    if (n > kMostNumberedNames) return std::nullopt;
    name = nameBeside(wanted, "-" + std::to_string(n));
  }
  return name;
}

std::optional<std::string> saveTarget(const SaveNames& names, const NameTaken& taken) {
  if (names.usersSave) return names.save;
  return freeName(names.save, taken);
}

std::optional<std::string> recoveryTarget(const SaveNames& names, const NameTaken& taken) {
  return freeName(names.recovery, taken);
}

std::string windowTitle(const TitleFacts& facts) {
  std::string title = facts.unsaved ? "*" : "";
  title += fileNameOf(facts.input);
  if (facts.part) title += " (part)";
  if (!facts.unsaved && !facts.savedAs.empty()) {
    title += kTitleDash;
    title += "saved as ";
    title += facts.savedAs;
  }
  if (!facts.notice.empty()) {
    title += kTitleDash;
    title += facts.notice;
  }
  title += kTitleDash;
  title += kProgramName;
  return title;
}

bool isPart(const WholeFile& whole, uint64_t loadedBytes) {
  return whole.voiceBytes > loadedBytes;
}

std::string cutLine(const WholeFile& whole, uint64_t loadedBytes) {
  if (!isPart(whole, loadedBytes)) return {};
  const std::string bytes = std::to_string(whole.voiceBytes);
  const std::string length =
      whole.audio.empty() ? bytes + " bytes (" + malvix::tools::timeOf(whole.voiceBytes) + ")"
                          : whole.audio + " of " + clockTime(whole.audioMilliseconds) + ", " +
                                bytes + " bytes of voice";
  return whole.name + " is " + length + "; the memory holds only its first " +
         std::to_string(loadedBytes) + " bytes (" + malvix::tools::timeOf(loadedBytes) +
         "), which are what is edited and saved";
}

std::string partMessage(const WholeFile& whole, uint64_t loadedBytes) {
  const std::string lasts = whole.audio.empty() ? malvix::tools::timeOf(whole.voiceBytes)
                                                : clockTime(whole.audioMilliseconds);
  return std::string(fileNameOf(whole.name)) + " lasts " + lasts +
         ", more than the memory holds: only its first " + malvix::tools::timeOf(loadedBytes) +
         " is loaded and edited.\nSaves hold only that part.";
}

WorkCommand workCommand(const WorkKey& key, bool editorStarted, bool closingScreen) {
  if (!editorStarted || !key.ctrl || key.alt) return WorkCommand::kProgramsKey;
  switch (key.letter) {
    case 's':
      return WorkCommand::kSave;
    case 'd':
      return closingScreen ? WorkCommand::kDiscard : WorkCommand::kProgramsKey;
    case 'z':
    case 'y':
      // After the editor has ended there is nothing to put a state back in.
      if (closingScreen) return WorkCommand::kNothing;
      return key.letter == 'z' && !key.shift ? WorkCommand::kUndo : WorkCommand::kRedo;
    default:
      return WorkCommand::kProgramsKey;
  }
}

bool asksBeforeClosing(bool unsaved) {
  return unsaved;
}

CloseStep closeStep(CloseAnswer answer) {
  switch (answer) {
    case CloseAnswer::kSave:
    case CloseAnswer::kUnasked:
      return CloseStep::kSaveThenClose;
    case CloseAnswer::kDiscard:
      return CloseStep::kClose;
    case CloseAnswer::kCancel:
      break;
  }
  return CloseStep::kStay;
}

bool savesRecoveryCopy(bool unsaved) {
  return unsaved;
}

bool asksBeforeLastKey(bool closingScreen, bool unsaved) {
  return closingScreen && unsaved;
}

LastKeyStep lastKeyStep(CloseAnswer answer) {
  switch (closeStep(answer)) {
    case CloseStep::kSaveThenClose:
      return LastKeyStep::kSaveThenPassKey;
    case CloseStep::kClose:
      return LastKeyStep::kPassKey;
    case CloseStep::kStay:
      break;
  }
  return LastKeyStep::kHoldKey;
}

ClosingNote noteOnTurn(ClosingNote shown, bool closingScreen, bool unsaved) {
  return shown != ClosingNote::kUnsaved && closingScreen && unsaved ? ClosingNote::kUnsaved : shown;
}

ClosingNote noteAfterSave(ClosingNote shown, bool saved) {
  return saved && shown == ClosingNote::kUnsaved ? ClosingNote::kSaved : shown;
}

std::array<std::string, 2> closingNoteLines(ClosingNote note, const std::string& saveName) {
  switch (note) {
    case ClosingNote::kUnsaved:
      return {"Your edits are not saved: a key asks first, Ctrl+D drops them.",
              "Ctrl+S saves them as " + saveName + "."};
    case ClosingNote::kSaved:
      return {"Your edits were saved as " + saveName + ".", ""};
    case ClosingNote::kNone:
      break;
  }
  return {"", ""};
}

}  // namespace host
