// What the window does with the editor's work, decided from plain values:
// where copies go, the title, what each answer to the question on closing
// does, what a termination signal does, and what the session's lines on
// the program's closing screen say. The window's session
// (host/session/session.hpp) carries the decisions out; which keys ask
// for the work is the keymap's (host/session/keymap.hpp).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/edit/whole_file.hpp"

namespace host {

// --- where copies go ---
// The longest file name most file systems take (NAME_MAX).
inline constexpr std::size_t kNameMax = 255;

// A default copy's name in parts, from which its numbered names are made.
struct CopyName {
  std::string stem;       // the input's folder and name without its extension
  std::string mark;       // what marks the copy: "-edited", "-part-recovered"
  std::string extension;  // with its dot; empty for none
};
// stem + mark (+ "-N" from `number` 2 on) + extension, the file name (the
// part after the last slash) no longer than `nameMax` bytes: the input's
// name is cut short (between UTF-8 characters), the mark, number and
// extension kept; when they alone leave no room, the extension goes, and
// when the mark and number alone leave none, the whole name is cut.
std::string copyName(const CopyName& name, int number, std::size_t nameMax);

struct SaveNames {
  std::string save;        // Ctrl+S and the question's Save
  std::string recovery;    // a signal's recovery copy
  bool usersSave = false;  // `save` is the user's own choice (-o, MALVIX_SAVE_AS)
  CopyName saveCopy;       // the default names `save` is the first of
  CopyName recoveryCopy;   // and those of `recovery`
  std::size_t nameMax = kNameMax;
};
// `saveAs` when given, else the input's name with -edited; the recovery
// copy beside the input with -recovered, always a voice file (.voi). A
// recording cut to fit the memory (`part`) gets -part-edited and
// -part-recovered, so that no copy of a part passes for the whole file.
// Default names fit `nameMax`, the folder's limit on a file name.
SaveNames saveNames(std::string_view input, std::string_view saveAs, bool part = false,
                    std::size_t nameMax = kNameMax);

// Whether a name holds a file this run may not write over.
using NameTaken = std::function<bool(const std::string&)>;
inline constexpr int kMostNumberedNames = 999;
// The first of `wanted` and its numbered names (-2, -3, ... before the
// extension, up to kMostNumberedNames) that is not taken; none when all are.
std::optional<std::string> freeName(std::string_view wanted, const NameTaken& taken);
// The same for a default copy's names, each fitting `nameMax`.
std::optional<std::string> freeName(const CopyName& name, std::size_t nameMax,
                                    const NameTaken& taken);
// Where a save writes: the user's own name as it is, else the first free
// of the default names. `taken` says true for an existing file that this
// run did not write, so that a run keeps writing the copy it made.
std::optional<std::string> saveTarget(const SaveNames& names, const NameTaken& taken);
// Where a recovery copy goes: never over an earlier one.
std::optional<std::string> recoveryTarget(const SaveNames& names, const NameTaken& taken);

// What is at a default copy's name, as lstat sees it, without following a
// link.
struct NameState {
  bool exists = false;       // anything, a dangling link too
  bool regular = false;      // a regular file, not a link
  bool ours = false;         // owned by the user running Malvix
  bool writtenByUs = false;  // this run wrote the name
};
// Taken, so never written over: anything there but a regular file of the
// user's own that this run wrote. A name that could not be looked at (too
// long, a folder not searchable) is no file: writing it says why.
bool nameTaken(const NameState& state);

// --- the window's title ---
struct TitleFacts {
  std::string_view input;  // the file edited, as the user named it
  bool unsaved = false;
  bool part = false;  // cut to fit the memory
  // Where the last save went, when that is not the name the user would
  // expect (a numbered name, another folder); told until the next edit.
  std::string_view savedAs;
  // What the recovery journal has to say (another Malvix on the file,
  // edits not kept), or empty.
  std::string_view notice;
  // What the window tells for a few seconds (a save's whole path, follow
  // on or off, what undo undid), or empty.
  std::string_view told;
};
// "NAME – Malvix" with the input's file name: "*" before it with unsaved
// edits, " (part)" after it for a cut recording, then what is told for a
// few seconds, else the last save's name when it is worth telling, then
// the journal's notice; the program's name always last.
std::string windowTitle(const TitleFacts& facts);

// --- what the title tells for a few seconds ---
using NoticeClock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds kTitleNoticeTime{6};
struct TitleNotice {
  std::string text;  // empty: nothing told
  // When it leaves the title; none until the first turn that shows it.
  std::optional<NoticeClock::time_point> until;
  friend bool operator==(const TitleNotice&, const TitleNotice&) = default;
};
// When a notice first shown at `shown` leaves the title.
NoticeClock::time_point titleNoticeUntil(NoticeClock::time_point shown);
// The notice as a turn of the window at `now` leaves it: a new one is
// given kTitleNoticeTime from now, one whose time is up is gone, any
// other stays as it is.
TitleNotice noticeAtTurn(const TitleNotice& notice, NoticeClock::time_point now);
// What the title tells after a save: the file's whole path.
std::string savedNotice(std::string_view wholePath);
// What it tells after F.
std::string followNotice(bool on);
// The title as X's older property for it (WM_NAME, ISO Latin-1) holds it,
// for the window managers and tools that read only that one: a character of
// Latin-1 as itself, a dash as "-", anything else (or a byte that is not
// UTF-8) as "?". The UTF-8 title itself goes in _NET_WM_NAME.
std::string latin1Title(std::string_view utf8);

// --- a recording cut to fit the memory ---
// Whether the memory holds less than the whole file.
bool isPart(const WholeFile& whole, uint64_t loadedBytes);
// The line said on standard error at the start (after "malvix: "): the
// file's own length, as bytes and time for a voice file, as its format,
// duration and the bytes of voice it makes for an audio file, and the
// length loaded. Empty when the whole file is loaded.
std::string cutLine(const WholeFile& whole, uint64_t loadedBytes);
// The message shown once at the start: both lengths, and what saves hold.
std::string partMessage(const WholeFile& whole, uint64_t loadedBytes);

// --- closing the window ---
// Closing asks first only while there are unsaved edits.
bool asksBeforeClosing(bool unsaved);

// The question's answers; kUnasked when the question could not be asked.
enum class CloseAnswer { kSave, kDiscard, kCancel, kUnasked };
enum class CloseStep {
  kClose,          // the window closes, the edits dropped
  kSaveThenClose,  // closes when the save succeeds, stays when it fails
  kStay,           // the window stays open
};
// An edit is never lost because no question could be asked: then it is
// saved.
CloseStep closeStep(CloseAnswer answer);

// --- a termination signal ---
// Whether a signal saves the recovery copy: only unsaved edits are saved.
bool savesRecoveryCopy(bool unsaved);

// --- the closing screen's last key ---
// The program ends on any key at its closing screen. With unsaved edits
// the same question as on closing comes first.
bool asksBeforeLastKey(bool closingScreen, bool unsaved);
enum class LastKeyStep {
  kPassKey,          // the key goes on to the program, which ends
  kSaveThenPassKey,  // goes on when the save succeeds, held when it fails
  kHoldKey,          // the key is dropped; the screen stays
};
// As on closing: no answer given saves rather than loses the edits.
LastKeyStep lastKeyStep(CloseAnswer answer);

// --- the closing screen ---
// What the keeper's two lines on the program's closing screen say.
enum class ClosingNote {
  kNone,     // nothing written
  kUnsaved,  // the edits are not saved, and Ctrl+S saves them
  kSaved,    // the edits were saved
};
inline constexpr uint8_t kClosingNoteAttribute = 0x07;  // light grey, as the program's

// Each turn of the window's loop: the unsaved note once the program is at
// its closing screen with unsaved edits, the saved note there when this
// run saved (`savedThisRun`) and nothing is unsaved; otherwise the note as
// it is.
ClosingNote noteOnTurn(ClosingNote shown, bool closingScreen, bool unsaved,
                       bool savedThisRun = false);
// After a save (Ctrl+S or the question's Save): the saved note in place of
// the unsaved one when it succeeded; otherwise the note as it is.
ClosingNote noteAfterSave(ClosingNote shown, bool saved);
// The closing screen's width in characters; each of our lines fits it.
inline constexpr std::size_t kClosingLineWidth = 80;
// `text` in at most `width` characters (UTF-8): as it is when it fits,
// else its start and its end with "..." between them, the end (a path's
// file name) the longer half, never cut inside a character.
std::string shortenedMiddle(std::string_view text, std::size_t width);
// The note's two lines, each fitting kClosingLineWidth, a long name
// shortened in its middle; `saveName` is where Ctrl+S saves, `lastSave`
// where this run last saved (the whole path; empty when it has not):
// unsaved edits after a save name both (or say "there" when they are the
// same).
std::array<std::string, 2> closingNoteLines(ClosingNote note, const std::string& saveName,
                                            const std::string& lastSave = {});

}  // namespace host
