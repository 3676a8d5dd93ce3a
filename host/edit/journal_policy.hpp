// The recovery journal's rules, as pure functions: where journals go, the
// name of an input's journal, what to offer at the start, when the writer
// writes and when the journal goes.
//
// One journal per input and run: "<16 hex digits of FNV-1a 64 of the
// input's absolute path>.mvj" in the journal folder, or "<...>-2.mvj",
// "-3", ... when that name is taken by a journal kept for later, or by one
// of an earlier version of the input: a run never writes over a journal it
// was not given back.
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

// A journal found in the folder at the start.
struct FoundJournal {
  std::string name;
  std::optional<JournalInput> input;  // none: not a journal this reads
  int64_t writtenAt = 0;              // its modification time, seconds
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
StartDecision startDecision(const JournalInput& input, const std::vector<FoundJournal>& found);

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
