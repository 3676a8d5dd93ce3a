/*
 * Implements the journal rules as pure functions that take facts and return decisions without
 * touching the disk. They pick the journal folder from two environment values, turn an input's
 * path into a fixed-length hex stem and choose a free numbered name, and recognise journal, owner
 * and leftover temporary names. They also write and parse the owner's key-value text, judge a
 * folder's owner and mode, and decide what the start, the writer and the end of a run do. The
 * store code gathers the facts on disk and passes them in, so each result depends only on the
 * arguments.
 */
#include "host/edit/journal_policy.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>
#include <string_view>

namespace host {

// XDG_STATE_HOME is used only when it starts with '/'. A relative or empty value falls through to
// HOME, which must be non-empty; with xdgStateHome "rel" and home "/h", the result is the
// HOME-based path under /h/.local/state.
std::optional<std::string> journalFolder(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
    return std::string(xdgStateHome) + "/malvix";
  }
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/malvix";
  return std::nullopt;
}

// Hashes the path's bytes with fnv1a64 and prints the 64-bit result as exactly 16 zero-padded
// lowercase hex digits. Equal paths therefore always share a stem. The buffer holds the 16 digits
// plus the terminator.
std::string journalStem(const std::string& absolutePath) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(absolutePath.data());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(fnv1a64(std::span(bytes, absolutePath.size()))));
  return hex;
}

// Tries stem.mvj, then stem-2.mvj, stem-3.mvj and so on, and returns the first name not in
// `taken`. There is never a stem-1; with stem.mvj and stem-2.mvj taken, the result is stem-3.mvj.
std::string freeJournalName(const std::string& stem, const std::set<std::string>& taken) {
  std::string name = stem + ".mvj";
  for (int n = 2; taken.contains(name); ++n) name = stem + "-" + std::to_string(n) + ".mvj";
  return name;
}

// At least one character must come before the suffix, so ".mvj" alone is not a journal name.
bool isJournalName(const std::string& name) {
  return name.size() > 4 && name.ends_with(".mvj");
}

// Accepts stem.mvj, or stem-N.mvj where N is one or more ASCII digits. The slice between the head
// and the four-character suffix is N, so stem-12.mvj matches while stem-.mvj and stem-2a.mvj do
// not.
bool isJournalOf(const std::string& name, const std::string& stem) {
  if (name == stem + ".mvj") return true;
  const std::string head = stem + "-";
  if (!name.starts_with(head) || !name.ends_with(".mvj")) return false;
  const std::string_view number =
      std::string_view(name).substr(head.size(), name.size() - head.size() - 4);
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

std::string ownerName(const std::string& journal) {
  return journal + ".owner";
}

// Strips the suffix and accepts only when the rest is itself a journal name: "x.mvj.owner" gives
// "x.mvj", while "x.owner" and ".mvj.owner" give none.
std::optional<std::string> journalOfOwner(const std::string& name) {
  constexpr std::string_view kSuffix = ".owner";
  if (!name.ends_with(kSuffix)) return std::nullopt;
  std::string journal = name.substr(0, name.size() - kSuffix.size());
  if (!isJournalName(journal)) return std::nullopt;
  return journal;
}

std::optional<std::string> journalOfTemporary(const std::string& name) {
  // mkostemp's six letters or digits after the journal's name.
  constexpr std::size_t kLetters = 6;
  // The minimum size of 9 puts the separator at index 2 or later, which leaves room for the
  // leading dot and a non-empty name. E.g. ".ab.mvj.Q1w2E3" has size 14, dot 7 and journal
  // "ab.mvj".
  if (name.size() < kLetters + 3 || name.front() != '.') return std::nullopt;
  const std::size_t dot = name.size() - kLetters - 1;
  if (name[dot] != '.') return std::nullopt;
  if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
    return std::nullopt;
  }
  std::string journal = name.substr(1, dot - 1);
  if (!isJournalName(journal)) return std::nullopt;
  return journal;
}

TemporaryStep temporaryStep(bool whole, int64_t temporaryWritten,
                            const std::optional<int64_t>& journalWritten) {
  // A temporary wins only when it reads back whole and either no journal exists or it is at least
  // as new, so a tie favours the temporary. Whole, temporary 200 and journal 150 gives
  // kPutInPlace; a partial temporary is always removed.
  if (whole && (!journalWritten || temporaryWritten >= *journalWritten)) {
    return TemporaryStep::kPutInPlace;
  }
  return TemporaryStep::kRemove;
}

std::string ownerText(const JournalOwner& owner) {
  // Writes four newline-terminated lines in a fixed order; parseOwner accepts them in any order.
  return "process " + std::to_string(owner.process) + "\nhost " + owner.host + "\nuser " +
         owner.user + "\nstarted " + std::to_string(owner.startedAt) + "\n";
}

// Splits each line at its first space. Every line, the last included, must end in '\n', or the
// text counts as cut short. Unknown keys are skipped without counting. `seen` counts known lines,
// not distinct keys, so exactly four known lines are required. stoll throws on text that does not
// start with a number or is out of range, and that yields none.
std::optional<JournalOwner> parseOwner(std::string_view text) {
  JournalOwner owner;
  int seen = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, space);
    const std::string value(line.substr(space + 1));
    try {
      if (key == "process") {
        owner.process = std::stoll(value);
      } else if (key == "started") {
        owner.startedAt = std::stoll(value);
      } else if (key == "host") {
        owner.host = value;
      } else if (key == "user") {
        owner.user = value;
      } else {
        continue;
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
    ++seen;
  }
  // A process id of zero or below is refused, so a default JournalOwner never parses as valid.
  if (seen != 4 || owner.process <= 0) return std::nullopt;
  return owner;
}

namespace {

std::string modeText(unsigned mode) {
  char text[8];
  // Keeps only the low twelve mode bits as four octal digits, e.g. 040755 becomes "0755".
  std::snprintf(text, sizeof text, "%04o", mode & 07777U);
  return text;
}

}  // namespace

// Checks in order that it is a directory, then that its owner is `me`, then that its mode is
// exactly 0700, and returns the first failure's reason; empty means accepted. Modes 0750 and 1700
// are both refused.
std::string journalFolderRefusal(const JournalFolderFacts& folder, unsigned me) {
  if (!folder.directory) return "it is not a directory";
  if (folder.owner != me) {
    return "it belongs to another user (user id " + std::to_string(folder.owner) + ")";
  }
  if ((folder.mode & 07777U) != 0700U) {
    return "its mode is " + modeText(folder.mode) + ", not 0700 (chmod 700 makes it Malvix's)";
  }
  return {};
}

// Unlike the journal folder, root may own it, and any mode passes unless group or others can write
// without the sticky bit: 0755 and 1777 pass, 0775 and 0777 fail.
std::string stateFolderRefusal(const JournalFolderFacts& folder, unsigned me) {
  if (!folder.directory) return "it is not a directory";
  if (folder.owner != me && folder.owner != 0) {
    return "it belongs to another user (user id " + std::to_string(folder.owner) + ")";
  }
  // Others may write into a sticky folder only names of their own.
  if ((folder.mode & 022U) != 0 && (folder.mode & 01000U) == 0) {
    return "others can write into it (mode " + modeText(folder.mode) + ")";
  }
  return {};
}

// Considers only journals whose input was read and has the same path. Those with a differing input
// go to otherBytes. Among equal ones the newest writtenAt is offered; on a tie the earlier index
// stays, because the test is strictly greater.
StartDecision startDecision(const JournalInput& input, const std::vector<FoundJournal>& found) {
  StartDecision decision;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const FoundJournal& f = found[i];
    if (!f.input || f.input->path != input.path) continue;
    if (*f.input != input) {
      decision.otherBytes.push_back(i);
    } else if (!decision.offer || f.writtenAt > found[*decision.offer].writtenAt) {
      decision.offer = i;
    }
  }
  return decision;
}

std::string journalForRun(const std::string& stem, const std::set<std::string>& taken,
                          const std::optional<std::string>& offered, RecoveryAnswer answer) {
  // Recovering reuses the offered name. Discarding frees that name in a copy of `taken`, so the
  // new run may write over it. With kLater or no offer, every taken name stays excluded.
  if (offered && answer == RecoveryAnswer::kRecover) return *offered;
  std::set<std::string> left = taken;
  if (offered && answer == RecoveryAnswer::kDiscard) left.erase(*offered);
  return freeJournalName(stem, left);
}

// Fits when length is within both bounds, and past inputBound no memory helps (0). Otherwise the
// memory needed is memoryKb plus the excess over memoryBound rounded up to whole KB, reported as 0
// above 640. E.g. memoryKb 600 and memoryBound 100000: length 120000 needs 620, while 150000 needs
// 649 and reports 0.
RecoveryFit recoveryFit(uint64_t length, const MachineRoom& room) {
  if (length <= std::min(room.memoryBound, room.inputBound)) return {true, 0};
  if (length > room.inputBound) return {false, 0};
  // Each KB more of memory is 1024 bytes more of buffer.
  const uint64_t more = (length - room.memoryBound + 1023) / 1024;
  const uint64_t needed = static_cast<uint64_t>(std::max(room.memoryKb, 0)) + more;
  return {false, needed <= 640 ? static_cast<int>(needed) : 0};
}

pc::EditorState withMarksInRange(pc::EditorState state) {
  // Negative marks become 0 and marks past the end become the length.
  for (int32_t& mark : state.marks) mark = std::clamp(mark, 0, state.length());
  return state;
}

JournalStep journalStep(bool toldSinceLastStep, bool unsaved, bool journalThere,
                        std::chrono::milliseconds sinceLastWrite,
                        std::chrono::milliseconds interval) {
  // The order matters. With no new state nothing happens. A saved state removes the journal only
  // if one is there. Only unsaved states wait for the interval, and they write once sinceLastWrite
  // reaches it: 1000 ms against the default writes.
  if (!toldSinceLastStep) return JournalStep::kNothing;
  if (!unsaved) return journalThere ? JournalStep::kRemove : JournalStep::kNothing;
  return sinceLastWrite >= interval ? JournalStep::kWrite : JournalStep::kWait;
}

InputNow inputNow(const JournalInput& kept, const std::optional<JournalInput>& now) {
  // A missing or unreadable input is kGone; otherwise the whole JournalInput is compared with its
  // ==.
  if (!now) return InputNow::kGone;
  return *now == kept ? InputNow::kSame : InputNow::kChanged;
}

bool keepsJournal(RunEnd end, bool unsaved) {
  // A discarded run, or one with nothing unsaved, drops its journal.
  return end == RunEnd::kClean && unsaved;
}

}  // namespace host
