// The recovery journal's rules, as pure functions: where journals go, the
// name of an input's journal, what to offer at the start, when the writer
// writes and when the journal goes.
//
// One journal per input and run: "<16 hex digits of FNV-1a 64 of the
// input's absolute path>.mvj" in the journal folder, or "<...>-2.mvj",
// "-3", ... when that name is taken by a journal kept for later, by one
// of an earlier version of the input, or by another running Malvix: a run
// never writes over a journal it was not given back. Beside each journal
// NAME.mvj, its owner NAME.mvj.owner names the run that writes it (process,
// host, user, start) and is locked by that run for its life: a journal
// whose owner is locked belongs to a live Malvix and is never offered.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/edit/journal_file.hpp"

namespace host {

// $XDG_STATE_HOME/malvix when that is an absolute path, else
// $HOME/.local/state/malvix; none without either (null or empty: unset).
std::optional<std::string> journalFolder(const char* xdgStateHome, const char* home);

// The name stem of the journals of the input at `absolutePath`.
std::string journalStem(const std::string& absolutePath);
// The first journal name of `stem` not among `taken`.
std::string freeJournalName(const std::string& stem, const std::set<std::string>& taken);
// Whether `name` is a journal's file name (ends in ".mvj").
bool isJournalName(const std::string& name);
// Whether journal `name` is one of the input whose stem is `stem`.
bool isJournalOf(const std::string& name, const std::string& stem);
// The owner file of journal `name`, and back (none: not an owner file).
std::string ownerName(const std::string& journal);
std::optional<std::string> journalOfOwner(const std::string& name);
// The journal a temporary file ".NAME.XXXXXX" was to become (none: not
// one), left behind when a run was killed before its rename.
std::optional<std::string> journalOfTemporary(const std::string& name);
// What a start does with such a temporary file of a journal whose owner is
// gone: put a whole one newer than the journal in its place (it holds the
// newest edits), remove any other.
enum class TemporaryStep { kPutInPlace, kRemove };
TemporaryStep temporaryStep(bool whole, int64_t temporaryWritten,
                            const std::optional<int64_t>& journalWritten);

// The run that writes a journal.
struct JournalOwner {
  int64_t process = 0;
  std::string host;
  std::string user;
  int64_t startedAt = 0;  // seconds since 1970

  bool operator==(const JournalOwner&) const = default;
};
// The owner file's text, one "key value" line each, and back (none when
// it is not one).
std::string ownerText(const JournalOwner& owner);
std::optional<JournalOwner> parseOwner(std::string_view text);

// The journal folder as found: what makes it ours or not.
struct JournalFolderFacts {
  bool directory = false;  // a directory, not a link to one
  unsigned owner = 0;      // its owner's user id
  unsigned mode = 0;       // its permission bits
};
// Why the journal folder is refused, or empty: it must be a directory of
// the user's (`me`), readable, writable and searchable by the user alone
// (0700): another's folder, or one others can read or write into, could
// hand a start a journal it never wrote.
std::string journalFolderRefusal(const JournalFolderFacts& folder, unsigned me);
// Why the folder holding the journal folder ($XDG_STATE_HOME) is refused,
// or empty: it must be a directory of the user's or root's that no one
// else can write into (else another could swap the journal folder).
std::string stateFolderRefusal(const JournalFolderFacts& folder, unsigned me);

// A journal found in the folder at the start.
struct FoundJournal {
  std::string name;
  std::optional<JournalInput> input;  // none: not a journal this reads
  int64_t writtenAt = 0;              // its modification time, seconds
  uint64_t recordingBytes = 0;        // the length of the recording it holds
};

// What the start does with the journals found for an input.
struct StartDecision {
  // The journal to offer (an index into the journals found): the newest of
  // those for the same path and the same bytes.
  std::optional<std::size_t> offer;
  // Journals of the same path whose input has changed since: never
  // offered, only mentioned (malvix --recover lists them).
  std::vector<std::size_t> otherBytes;
};
// Journals of another live Malvix are left out of `found` beforehand.
StartDecision startDecision(const JournalInput& input, const std::vector<FoundJournal>& found);

// Whether a recording of `length` bytes fits the machine it is restored
// into, and if not, the memory it needs.
struct MachineRoom {
  int memoryKb = 640;
  // The most the program's buffer can be in this memory, and the most it
  // is for this input in any memory (half again the input's length).
  uint64_t memoryBound = 0;
  uint64_t inputBound = 0;
};
struct RecoveryFit {
  bool fits = true;
  // The least memory, in KB, that holds it; 0: none does (at most 640).
  int neededKb = 0;

  bool operator==(const RecoveryFit&) const = default;
};
RecoveryFit recoveryFit(uint64_t length, const MachineRoom& room);
// The state with each mark within the recording (0 to its length): a
// damaged or foreign journal never shows a time before the start or past
// the end.
pc::EditorState withMarksInRange(pc::EditorState state);

// A journal offered at the start.
struct RecoveryOffer {
  std::string input;    // the file edited, absolute
  std::string journal;  // the journal's path
  std::string when;     // its time, as journalTime says
  uint64_t bytes = 0;   // its recording's length
  int memoryKb = 640;   // this run's memory
  // Whether it fits this run's memory; if not, the memory it needs.
  RecoveryFit fit;
};
// What the user answered when offered a journal.
enum class RecoveryAnswer { kRecover, kDiscard, kLater };
// The journal this run writes: the one given back when recovering (it
// goes on where that one left off), else a free name (taken: the names in
// the folder, without the one offered once it is discarded).
std::string journalForRun(const std::string& stem, const std::set<std::string>& taken,
                          const std::optional<std::string>& offered, RecoveryAnswer answer);

// What the writer does next with the latest state it was told.
enum class JournalStep {
  kNothing,  // nothing new
  kWait,     // a new state with unsaved edits, but the last write was too recent
  kWrite,    // write it
  kRemove,   // no unsaved edits: the journal goes
};
// The writer writes at most once an interval, the latest state (a burst of
// changes is one write); a state with no unsaved edits removes the
// journal at once, if there is one.
inline constexpr std::chrono::milliseconds kJournalInterval{1000};
JournalStep journalStep(bool toldSinceLastStep, bool unsaved, bool journalThere,
                        std::chrono::milliseconds sinceLastWrite,
                        std::chrono::milliseconds interval = kJournalInterval);

// The input a journal is about, as it is now.
enum class InputNow {
  kSame,     // there, the same bytes: the journal is offered at its start
  kChanged,  // there, other bytes: never offered
  kGone,     // not there (or unreadable)
};
InputNow inputNow(const JournalInput& kept, const std::optional<JournalInput>& now);

// How the run ends, for the journal.
enum class RunEnd {
  kClean,      // the program ended by itself or the window was closed
  kDiscarded,  // the user chose to discard the unsaved edits
};
// Whether the journal is kept at the end: only with unsaved edits that
// were not discarded (a kill keeps it anyway: nothing runs then).
bool keepsJournal(RunEnd end, bool unsaved);

}  // namespace host
