/*
 * Decides what a key does by walking one table, kKeymap, from its top: the first row whose key,
 * modifiers, screen and playing state all match gives the command, and a key no row matches stays
 * the program's. The F1 help is built from the same table: each row names the help line that tells
 * it, and a line is shown only if some row names it, in the order of the Line enum.
 */
#include "host/session/keymap.hpp"

#include <iterator>

namespace host {
namespace {

// A modifier or the player as a row asks for it.
enum class Held : uint8_t { kNo, kYes, kAny };

// kAny takes either state; kYes wants it held, kNo wants it not held.
bool holds(Held wanted, bool is) {
  return wanted == Held::kAny || (wanted == Held::kYes) == is;
}

// The help's lines, in the order the help gives them; a row names the
// line that tells it (kUntold: none, the key is told on another's line or
// not at all).
enum Line : int8_t {
  // The values from 0 up index kLines, so this enum and kLines must stay in the same order.
  kUntold = -1,
  kSpaceLine,
  kArrowsLine,
  kWindowLine,
  kEndsLine,
  kZoomLine,
  kEscLine,
  kFollowLine,
  kHelpLine,
  kSaveLine,
  kSaveAsLine,
  kOpenLine,
  kUndoLine,
  kRedoLine,
  kFullScreenLine,
};
const KeyHelp kLines[] = {
    {"Space", "Play (Stop while playing)"},
    {"Left, Right", "the scroll arrows"},
    {"Shift+Left, Shift+Right, Page Up, Page Down", "a whole window back or on"},
    {"Home, End", "the track's first and last column"},
    {"+ and -", "Zoom In and Zoom Out"},
    {"Esc", "Stop while playing"},
    {"F", "the view follows the sound, or stays"},
    {"F1 or ?", "this help"},
    {"Ctrl+S", "saves a copy"},
    {"Ctrl+Shift+S", "saves it under a name you choose"},
    {"Ctrl+O", "opens another recording"},
    {"Ctrl+Z", "undoes"},
    {"Ctrl+Y", "redoes"},
    {"Alt+Enter", "switches to full screen"},
};
// Lines before this go to controlKeysHelp (Space through F1 or ?), this one and after to
// workKeysHelp (Ctrl+S through Alt+Enter).
constexpr Line kFirstWorkLine = kSaveLine;
const KeyHelp kWheelLine{"The wheel", "the scroll arrows; with Ctrl, Zoom In and Out"};

// One bit per Screen value, tested in matches by shifting 1 by the screen: kEveryScreen has all
// three bits, and kOnceStarted leaves out the title screen.
constexpr uint8_t kOnTitle = 1 << static_cast<int>(Screen::kTitle);
constexpr uint8_t kInEditor = 1 << static_cast<int>(Screen::kEditor);
constexpr uint8_t kOnClosing = 1 << static_cast<int>(Screen::kClosing);
constexpr uint8_t kEveryScreen = kOnTitle | kInEditor | kOnClosing;
constexpr uint8_t kOnceStarted = kInEditor | kOnClosing;

struct Row {
  KeyName name;
  char character;  // kCharacter
  int function;    // kFunction
  Held ctrl, shift, alt;
  // A set of the screen bits above; the row matches only on a screen whose bit it holds.
  uint8_t screens;
  Held playing;
  KeyCommand command;
  Line line;
};

using K = KeyCommand::Kind;
// One letter each, so that a row of the table reads at a glance.
// NOLINTBEGIN(readability-identifier-naming)
constexpr Held N = Held::kNo, Y = Held::kYes, A = Held::kAny;
constexpr KeyName C = KeyName::kCharacter;
// NOLINTEND(readability-identifier-naming)

constexpr KeyCommand click(Control control) {
  return {K::kClick, control};
}

// The first row that matches a key decides; a key no row matches is the
// program's.
const Row kKeymap[] = {
    // The window's own, on every screen.
    {KeyName::kReturn, 0, 0, A, A, Y, kEveryScreen, A, {K::kFullScreen}, kFullScreenLine},
    {KeyName::kPause, 0, 0, Y, A, A, kEveryScreen, A, {K::kBreak}, kUntold},
    {C, 'o', 0, Y, N, N, kEveryScreen, A, {K::kOpen}, kOpenLine},
    // The work, once the editor has started, never with Alt.
    {C, 's', 0, Y, Y, N, kOnceStarted, A, {K::kSaveAs}, kSaveAsLine},
    {C, 's', 0, Y, N, N, kOnceStarted, A, {K::kSave}, kSaveLine},
    {C, 'z', 0, Y, N, N, kInEditor, A, {K::kUndo}, kUndoLine},
    {C, 'z', 0, Y, Y, N, kInEditor, A, {K::kRedo}, kUntold},
    {C, 'y', 0, Y, A, N, kInEditor, A, {K::kRedo}, kRedoLine},
    {C, 'z', 0, Y, A, N, kOnClosing, A, {K::kNothing}, kUntold},
    {C, 'y', 0, Y, A, N, kOnClosing, A, {K::kNothing}, kUntold},
    {C, 'd', 0, Y, A, N, kOnClosing, A, {K::kDiscard}, kUntold},
    // The editor's controls, while it is at work, without Ctrl or Alt.
    {C, ' ', 0, N, A, N, kInEditor, N, click(Control::kPlay), kSpaceLine},
    {C, ' ', 0, N, A, N, kInEditor, Y, click(Control::kStop), kSpaceLine},
    {KeyName::kLeft, 0, 0, N, N, N, kInEditor, A, click(Control::kBack), kArrowsLine},
    {KeyName::kRight, 0, 0, N, N, N, kInEditor, A, click(Control::kForward), kArrowsLine},
    {KeyName::kLeft, 0, 0, N, Y, N, kInEditor, A, click(Control::kBackWindow), kWindowLine},
    {KeyName::kRight, 0, 0, N, Y, N, kInEditor, A, click(Control::kForwardWindow), kWindowLine},
    {KeyName::kPageUp, 0, 0, N, A, N, kInEditor, A, click(Control::kBackWindow), kWindowLine},
    {KeyName::kPageDown, 0, 0, N, A, N, kInEditor, A, click(Control::kForwardWindow), kWindowLine},
    {KeyName::kHome, 0, 0, N, A, N, kInEditor, A, click(Control::kTrackFirst), kEndsLine},
    {KeyName::kEnd, 0, 0, N, A, N, kInEditor, A, click(Control::kTrackLast), kEndsLine},
    {C, '+', 0, N, A, N, kInEditor, A, click(Control::kZoomIn), kZoomLine},
    {C, '=', 0, N, A, N, kInEditor, A, click(Control::kZoomIn), kZoomLine},
    {C, '-', 0, N, A, N, kInEditor, A, click(Control::kZoomOut), kZoomLine},
    {KeyName::kEscape, 0, 0, N, A, N, kInEditor, Y, click(Control::kStop), kEscLine},
    {C, 'f', 0, N, A, N, kInEditor, A, {K::kToggleFollow}, kFollowLine},
    {KeyName::kFunction, 0, 1, N, A, N, kInEditor, A, {K::kShowHelp}, kHelpLine},
    {C, '?', 0, N, A, N, kInEditor, A, {K::kShowHelp}, kHelpLine},
    {C, '/', 0, N, Y, N, kInEditor, A, {K::kShowHelp}, kHelpLine},
};

// Only kCharacter rows compare the character and only kFunction rows the function number; for any
// other key the name alone decides and those fields go unused.
bool sameKey(const Row& row, const KeyPress& key) {
  if (row.name != key.name) return false;
  if (key.name == KeyName::kCharacter) return row.character == key.character;
  if (key.name == KeyName::kFunction) return row.function == key.function;
  return true;
}

// Every condition must hold. Escape in the editor while not playing fails its row's playing kYes,
// so no row matches and Escape goes to the program; Space picks Play or Stop the same way.
bool matches(const Row& row, const KeyPress& key, Screen screen, bool playing) {
  return sameKey(row, key) && holds(row.ctrl, key.mods.ctrl) && holds(row.shift, key.mods.shift) &&
         holds(row.alt, key.mods.alt) && (row.screens & (1 << static_cast<int>(screen))) != 0 &&
         holds(row.playing, playing);
}

// The lines from `first` up to `end` that a row of the keymap tells.
std::vector<KeyHelp> toldLines(Line first, Line end) {
  std::vector<KeyHelp> lines;
  // Walks the lines in Line order, not in table order, and stops at a line's first row, so a line
  // named by several rows (Left and Right both tell kArrowsLine) appears once.
  for (int line = first; line < end; ++line) {
    for (const Row& row : kKeymap) {
      if (row.line != line) continue;
      lines.push_back(kLines[line]);
      break;
    }
  }
  return lines;
}

}  // namespace

KeyCommand keyCommand(const KeyPress& key, Screen screen, bool playing) {
  // When no row matches, the default KeyCommand, kProgramsKey, is returned. A Ctrl+Z or Ctrl+Y at
  // the closing screen matches its kNothing row instead, so it never reaches the program.
  for (const Row& row : kKeymap) {
    if (matches(row, key, screen, playing)) return row.command;
  }
  return {};
}

std::vector<KeyHelp> controlKeysHelp() {
  // The control lines come first, then the wheel's, which no row tells because kWheelLine stands
  // outside kLines.
  std::vector<KeyHelp> lines = toldLines(kSpaceLine, kFirstWorkLine);
  lines.push_back(kWheelLine);
  return lines;
}

std::vector<KeyHelp> workKeysHelp() {
  // std::size(kLines) is one past kFullScreenLine, so the range runs to the last line.
  return toldLines(kFirstWorkLine, static_cast<Line>(std::size(kLines)));
}

std::string keyColumns(const std::vector<KeyHelp>& lines) {
  // The keys column is kHelpKeysWidth plus two spaces, 14 bytes. "Esc" is padded with 11 spaces,
  // and a key set of exactly 12 gets the two. A longer one such as "Shift+Left, ..." stands alone,
  // with what it does indented 14 on the next line. Lengths are counted in bytes.
  const std::string indent(kHelpKeysWidth + 2, ' ');
  std::string text;
  for (const KeyHelp& line : lines) {
    if (line.keys.size() > kHelpKeysWidth) {
      text += line.keys + "\n" + indent + line.does + "\n";
    } else {
      text += line.keys + std::string(indent.size() - line.keys.size(), ' ') + line.does + "\n";
    }
  }
  return text;
}

std::string keysHelpText(std::string_view guide) {
  // The controls as the editor's screen names them.
  std::string text =
      "Pick a position: click the wave; the red dot shows one waits (the\n"
      "  right button drops it).\n"
      "Give it to a mark: click the mark's button, Start:, Stop:, 1 Begin:,\n"
      "  End:, 2 Begin: or End:. With none waiting the button brings its mark\n"
      "  into view; the right button resets the mark.\n"
      "Make a block: give places to 1 Begin: and End: (or 2 Begin: and\n"
      "  End:); the block's panel appears at the top.\n"
      "On a block's panel: Erase (silence), Delete, Copy and Move (to the\n"
      "  other block's Begin), Reverse; its title plays the block.\n"
      "Play plays from Start to Stop; Stop stops. Zoom: In and Out. The\n"
      "  scroll bar and its arrows move the view.\n"
      "Save a copy with Ctrl+S; undo with Ctrl+Z, redo with Ctrl+Y.\n"
      "Quit: the title box at the top left, then any key.\n"
      "\n"
      "The keys click the editor's own buttons, as the mouse would:\n";
  std::vector<KeyHelp> lines = controlKeysHelp();
  const std::vector<KeyHelp> work = workKeysHelp();
  lines.insert(lines.end(), work.begin(), work.end());
  text += keyColumns(lines);
  text += "\nThe guide: ";
  // The guide's path closes the text, with no newline after it.
  text += guide;
  return text;
}

}  // namespace host
