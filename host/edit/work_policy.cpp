/*
 * Turns plain values into the window's decisions: the names of save and recovery copies, the title
 * and its timed notice, the messages about a recording cut to fit the memory, and what closing or
 * the closing screen's last key does. saveNames splits the default names into CopyName parts once.
 * saveTarget and recoveryTarget then pass those parts to freeName, which tries copyName with
 * numbers 1 up to kMostNumberedNames against the caller's NameTaken test. Small UTF-8 helpers
 * count and cut only at bytes that start a character (not 10xxxxxx), so no name or line is split
 * inside a character. lastKeyStep goes through closeStep, so both treat an unasked question as a
 * save.
 */
#include "host/edit/work_policy.hpp"

#include <cstdio>
#include <utility>

#include "host/edit/save_copy.hpp"
#include "lib/files/shown_name.hpp"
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
  // A dot at or before the name's start is kept. "dir.x/file" has its dot at 3 and nameStart 6, so
  // it stays whole, as does ".hidden" (dot 0, nameStart 0). "a/b.voi" gives "a/b".
  return dot == std::string_view::npos || dot <= nameStart ? name : name.substr(0, dot);
}

// The longest start of `name` of at most `room` bytes that ends between
// UTF-8 characters.
std::size_t cutPoint(std::string_view name, std::size_t room) {
  if (name.size() <= room) return name.size();
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::string_view fileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "m:ss.sss", as voice times are given (lib/voice/voice_time.hpp).
std::string clockTime(uint64_t milliseconds) {
  char text[48];
  // For example, 125500 ms gives "2:05.500". Minutes are not wrapped into hours.
  std::snprintf(text, sizeof text, "%llu:%02llu.%03llu",
                static_cast<unsigned long long>(milliseconds / 60000),
                static_cast<unsigned long long>(milliseconds / 1000 % 60),
                static_cast<unsigned long long>(milliseconds % 1000));
  return text;
}

}  // namespace

std::string copyName(const CopyName& name, int number, std::size_t nameMax) {
  // Number 1 adds nothing, so the first copy is "song-edited.voi" and the second
  // "song-edited-2.voi".
  const std::string marks = name.mark + (number > 1 ? "-" + std::to_string(number) : "");
  std::string tail = marks + name.extension;
  std::string stem = name.stem;
  const std::size_t slash = stem.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Only the bytes after the last slash count against nameMax; the folder part is free. For
  // example, "d/song" with "-edited.voi" is 4 + 11 bytes, well within 255.
  if (stem.size() - nameStart + tail.size() <= nameMax) return stem + tail;
  // When mark, number and extension together fill the whole name, the extension is dropped. The
  // test is >= so that at least one byte of the input's name could remain.
  if (tail.size() >= nameMax) tail = marks;
  if (tail.size() >= nameMax) {
    // No room for even a byte of the input's name: the whole name cut.
    std::string all = stem + tail;
    // The cut starts at nameStart, so the folder is kept whole and stem-then-marks is cut to
    // nameMax bytes.
    all.resize(nameStart + cutPoint(std::string_view(all).substr(nameStart), nameMax));
    return all;
  }
  const std::size_t room = nameMax - tail.size();
  // For example, stem "abcdefgh", tail "-e.voi" and nameMax 10: 8 + 6 > 10, room is 4, and the
  // result is "abcd-e.voi".
  stem.resize(nameStart + cutPoint(std::string_view(stem).substr(nameStart), room));
  return stem + tail;
}

SaveNames saveNames(std::string_view input, std::string_view saveAs, bool part,
                    std::size_t nameMax) {
  const std::string mark = part ? "-part" : "";
  SaveNames names;
  names.usersSave = !saveAs.empty();
  names.nameMax = nameMax;
  const std::string_view stem = withoutExtension(input);
  // The extension is whatever follows the stem, so "song.voi" gives ".voi" and a name without one
  // gives an empty extension.
  names.saveCopy = {std::string(stem), mark + "-edited", std::string(input.substr(stem.size()))};
  // The recovery copy is ".voi" whatever the input's extension.
  names.recoveryCopy = {std::string(stem), mark + "-recovered", ".voi"};
  // The user's name is used as given: it is not numbered or fitted to nameMax.
  names.save = names.usersSave ? std::string(saveAs) : copyName(names.saveCopy, 1, nameMax);
  names.recovery = copyName(names.recoveryCopy, 1, nameMax);
  return names;
}

std::optional<std::string> freeName(std::string_view wanted, const NameTaken& taken) {
  std::string name(wanted);
  // n starts at 2, so the first name tried is `wanted` itself. Numbered names run from -2 to
  // -kMostNumberedNames before nullopt.
  for (int n = 2; taken(name); ++n) {
    if (n > kMostNumberedNames) return std::nullopt;
    name = nameBeside(wanted, "-" + std::to_string(n));
  }
  return name;
}

std::optional<std::string> freeName(const CopyName& name, std::size_t nameMax,
                                    const NameTaken& taken) {
  // n starts at 1, where copyName adds no number, so the first candidate is the plain default
  // name.
  for (int n = 1; n <= kMostNumberedNames; ++n) {
    std::string candidate = copyName(name, n, nameMax);
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> saveTarget(const SaveNames& names, const NameTaken& taken) {
  // The user's name is returned without consulting `taken`.
  if (names.usersSave) return names.save;
  return freeName(names.saveCopy, names.nameMax, taken);
}

std::optional<std::string> recoveryTarget(const SaveNames& names, const NameTaken& taken) {
  return freeName(names.recoveryCopy, names.nameMax, taken);
}

bool nameTaken(const NameState& state) {
  // Anything there that is not a regular file owned by the user and written this run is taken. A
  // link is taken even when it points at our own file, because `regular` is false for it.
  return state.exists && !(state.writtenByUs && state.regular && state.ours);
}

std::string windowTitle(const TitleFacts& facts) {
  std::string title = facts.unsaved ? "*" : "";
  title += malvix::files::shownName(fileNameOf(facts.input));
  if (facts.part) title += " (part)";
  // A told message takes the place of the saved-as name. savedAs is shown only while nothing is
  // unsaved.
  if (!facts.told.empty()) {
    title += kTitleDash;
    title += facts.told;
  } else if (!facts.unsaved && !facts.savedAs.empty()) {
    title += kTitleDash;
    title += "saved as ";
    title += malvix::files::shownName(facts.savedAs);
  }
  if (!facts.notice.empty()) {
    title += kTitleDash;
    title += facts.notice;
  }
  title += kTitleDash;
  title += kProgramName;
  return title;
}

NoticeClock::time_point titleNoticeUntil(NoticeClock::time_point shown) {
  return shown + kTitleNoticeTime;
}

TitleNotice noticeAtTurn(const TitleNotice& notice, NoticeClock::time_point now) {
  if (notice.text.empty()) return {};
  // A notice without `until` is new. Its time starts at this turn, so it stays kTitleNoticeTime
  // from when it is first shown, not from when it was set.
  if (!notice.until) return {notice.text, titleNoticeUntil(now)};
  // At or after `until` the notice becomes the empty notice.
  if (now >= *notice.until) return {};
  return notice;
}

std::string savedNotice(std::string_view wholePath) {
  return "saved as " + malvix::files::shownName(wholePath);
}

std::string followNotice(bool on) {
  return on ? "follow on" : "follow off";
}

namespace {

// The code point of the UTF-8 sequence at the start of `text` and its length
// in bytes; a byte that starts no valid sequence is itself, with code point
// 0xFFFD.
std::pair<char32_t, size_t> firstCodePoint(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // Lead patterns are 110xxxxx for 2 bytes, 1110xxxx for 3 and 11110xxx for 4. A continuation byte
  // or 0xF8 and above gives 0.
  const size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
  // A sequence cut off by the end of `text` also yields 0xFFFD. Only one byte is consumed, so
  // latin1Title keeps moving forward.
  if (length == 0 || length > text.size()) return {0xFFFD, 1};
  // 0x7F >> length keeps the lead's payload bits: 0x1F, 0x0F or 0x07. For C3 A9, 0xC3 & 0x1F = 3,
  // and (3 << 6) | 0x29 = 0xE9.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    // Only the lead byte is consumed, so the bad byte after it is examined again as a lead.
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

}  // namespace

std::string latin1Title(std::string_view utf8) {
  std::string latin1;
  while (!utf8.empty()) {
    const auto [code, length] = firstCodePoint(utf8);
    utf8.remove_prefix(length);
    // U+2010 to U+2015 include the en dash of kTitleDash, so the title's separators become "-",
    // not "?".
    if (code >= 0x2010 && code <= 0x2015) {
      latin1 += '-';  // the hyphens and dashes
    } else if (code <= 0xFF && (code >= 0xA0 || (code >= 0x20 && code < 0x7F))) {
      latin1 += static_cast<char>(code);
    } else {
      latin1 += '?';
    }
  }
  return latin1;
}

bool isPart(const WholeFile& whole, uint64_t loadedBytes) {
  // voiceBytes 0 (not known) never counts as a part.
  return whole.voiceBytes > loadedBytes;
}

std::string cutLine(const WholeFile& whole, uint64_t loadedBytes) {
  if (!isPart(whole, loadedBytes)) return {};
  const std::string bytes = std::to_string(whole.voiceBytes);
  const std::string length =
      whole.audio.empty() ? bytes + " bytes (" + malvix::voice::timeOf(whole.voiceBytes) + ")"
                          : whole.audio + " of " + clockTime(whole.audioMilliseconds) + ", " +
                                bytes + " bytes of voice";
  return whole.name + " is " + length + "; the memory holds only its first " +
         std::to_string(loadedBytes) + " bytes (" + malvix::voice::timeOf(loadedBytes) +
         "), which are what is edited and saved";
}

std::string partMessage(const WholeFile& whole, uint64_t loadedBytes) {
  // An audio file's own duration is shown, not the time its voice bytes would take.
  const std::string lasts = whole.audio.empty() ? malvix::voice::timeOf(whole.voiceBytes)
                                                : clockTime(whole.audioMilliseconds);
  // Only the part after the last slash is named in the message.
  return std::string(fileNameOf(whole.name)) + " lasts " + lasts +
         ", more than the memory holds: only its first " + malvix::voice::timeOf(loadedBytes) +
         " is loaded and edited.\nSaves hold only that part.";
}

bool asksBeforeClosing(bool unsaved) {
  return unsaved;
}

CloseStep closeStep(CloseAnswer answer) {
  switch (answer) {
    case CloseAnswer::kSave:
    // kUnasked falls through to kSave, so edits are saved rather than lost when no question could
    // be asked.
    case CloseAnswer::kUnasked:
      return CloseStep::kSaveThenClose;
    case CloseAnswer::kDiscard:
      return CloseStep::kClose;
    case CloseAnswer::kCancel:
      break;
  }
  // kCancel, and any value outside the enum, keeps the window open.
  return CloseStep::kStay;
}

bool savesRecoveryCopy(bool unsaved) {
  return unsaved;
}

bool asksBeforeLastKey(bool closingScreen, bool unsaved) {
  return closingScreen && unsaved;
}

LastKeyStep lastKeyStep(CloseAnswer answer) {
  // Going through closeStep gives each answer the same meaning here as on closing.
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

ClosingNote noteOnTurn(ClosingNote shown, bool closingScreen, bool unsaved, bool savedThisRun) {
  // The unsaved note takes over whenever the closing screen has unsaved edits. It also replaces
  // the saved note when edits come after a save.
  if (shown != ClosingNote::kUnsaved && closingScreen && unsaved) return ClosingNote::kUnsaved;
  // The saved note is only set from kNone here. Replacing the unsaved note is left to
  // noteAfterSave.
  if (shown == ClosingNote::kNone && closingScreen && !unsaved && savedThisRun) {
    return ClosingNote::kSaved;
  }
  return shown;
}

ClosingNote noteAfterSave(ClosingNote shown, bool saved) {
  return saved && shown == ClosingNote::kUnsaved ? ClosingNote::kSaved : shown;
}

namespace {

// The characters of UTF-8 `text`: the bytes that start one.
std::size_t charactersIn(std::string_view text) {
  std::size_t count = 0;
  // Counts bytes that are not continuation bytes, so "é!" (3 bytes) is 2 characters.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The byte where the `n`th character of `text` starts (its size when
// there are fewer).
std::size_t byteOfCharacter(std::string_view text, std::size_t n) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // n is decremented only at character starts, so this returns the byte of the 0-based nth
    // character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n-- == 0) return i;
  }
  return text.size();
}

// `before` + `name` + `after`, the name shortened in its middle so that
// the line fits the closing screen.
std::string lineNaming(std::string_view before, const std::string& name, std::string_view after) {
  const std::size_t around = charactersIn(before) + charactersIn(after);
  // Room is 0 when the text around already fills the 80 columns. shortenedMiddle then gives an
  // empty name.
  const std::size_t room = kClosingLineWidth > around ? kClosingLineWidth - around : 0;
  return std::string(before) + shortenedMiddle(malvix::files::shownName(name), room) +
         std::string(after);
}

}  // namespace

std::string shortenedMiddle(std::string_view text, std::size_t width) {
  const std::size_t length = charactersIn(text);
  if (length <= width) return std::string(text);
  constexpr std::string_view kDots = "...";
  // Widths up to 3 get only as many dots as fit.
  if (width <= kDots.size()) return std::string(kDots.substr(0, width));
  // For example, width 20: head is (20-3)/2 = 8 and tail 9. The odd character goes to the end,
  // which keeps more of a path's file name.
  const std::size_t head = (width - kDots.size()) / 2;
  const std::size_t tail = width - kDots.size() - head;
  return std::string(text.substr(0, byteOfCharacter(text, head))) + std::string(kDots) +
         std::string(text.substr(byteOfCharacter(text, length - tail)));
}

std::array<std::string, 2> closingNoteLines(ClosingNote note, const std::string& saveName,
                                            const std::string& lastSave) {
  switch (note) {
    case ClosingNote::kUnsaved:
      if (!lastSave.empty()) {
        const std::string_view drops = "a key asks first, Ctrl+D drops them, Ctrl+S saves them";
        return {lineNaming("Your edits were saved as ", lastSave, "; later edits are not saved:"),
                saveName == lastSave ? std::string(drops) + " there."
                                     : lineNaming(std::string(drops) + " as ", saveName, ".")};
      }
      return {"Your edits are not saved: a key asks first, Ctrl+D drops them.",
              lineNaming("Ctrl+S saves them as ", saveName, ".")};
    case ClosingNote::kSaved:
      // Names the last save, or saveName when this run has not saved.
      return {lineNaming("Your edits were saved as ", lastSave.empty() ? saveName : lastSave, "."),
              ""};
    case ClosingNote::kNone:
      break;
  }
  // kNone, and any value outside the enum, gives two empty lines.
  return {"", ""};
}

}  // namespace host
