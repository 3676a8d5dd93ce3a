// The keymap: the work's keys and the window's own as tables, the F1
// box's text made from the keymap, and the key tables of the README and of
// malvix(1) held equal to it, so that the keys are written in one place.
#include "host/session/keymap.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/session/box_text.hpp"

namespace {

using host::KeyName;
using host::KeyPress;
using host::Screen;
using Kind = host::KeyCommand::Kind;

// A key as the work's rules were first written: its letter (0 for a key
// that is no letter) and the modifiers held.
struct WorkKey {
  char letter = 0;
  // The three flags are read in the order ctrl, shift, alt, which is the order workCommand
  // brace-initialises host::Modifiers with; the two must agree or a case tests the wrong modifier.
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// Builds the KeyPress a WorkKey stands for and asks host::keyCommand for its kind, always with
// playing false. A nonzero letter becomes KeyName::kCharacter; letter 0 becomes KeyName::kOther,
// still carrying character 0.
Kind workCommand(const WorkKey& key, bool started, bool closing) {
  KeyPress press;
  press.name = key.letter != 0 ? KeyName::kCharacter : KeyName::kOther;
  press.character = key.letter;
  press.mods = {key.ctrl, key.shift, key.alt};
  // started wins over closing: (false, true) gives kTitle, (true, true) gives kClosing and (true,
  // false) gives kEditor.
  const Screen screen = !started ? Screen::kTitle : closing ? Screen::kClosing : Screen::kEditor;
  return host::keyCommand(press, screen, false).kind;
}

TEST(Keymap, TheWorksKeysToCommands) {
  // Named flags make each case read as its key; a modifier that is not held is written false.
  constexpr bool kCtrl = true, kShift = true, kAlt = true;
  struct Case {
    const char* what;
    WorkKey key;  // letter, ctrl, shift, alt
    bool started;
    bool closing;
    Kind command;
  };
  // Each row fixes one key, screen and expected kind, and the same key recurs across screens:
  // Ctrl+Z is kUndo in the editor, kNothing at the closing screen and kProgramsKey before the
  // editor starts.
  const Case cases[] = {
      {"Ctrl+S saves", {'s', kCtrl, false, false}, true, false, Kind::kSave},
      {"Ctrl+Shift+S saves as", {'s', kCtrl, kShift, false}, true, false, Kind::kSaveAs},
      {"Ctrl+Shift+S saves as at the closing screen",
       {'s', kCtrl, kShift, false},
       true,
       true,
       Kind::kSaveAs},
      {"before the editor starts Ctrl+Shift+S is the program's",
       {'s', kCtrl, kShift, false},
       false,
       false,
       Kind::kProgramsKey},
      {"Ctrl+S saves at the closing screen", {'s', kCtrl, false, false}, true, true, Kind::kSave},
      {"Ctrl+Z undoes", {'z', kCtrl, false, false}, true, false, Kind::kUndo},
      {"Ctrl+Y redoes", {'y', kCtrl, false, false}, true, false, Kind::kRedo},
      {"Ctrl+Shift+Z redoes", {'z', kCtrl, kShift, false}, true, false, Kind::kRedo},
      {"Ctrl+Shift+Y redoes", {'y', kCtrl, kShift, false}, true, false, Kind::kRedo},
      {"Ctrl+Z at the closing screen: ours, nothing to undo",
       {'z', kCtrl, false, false},
       true,
       true,
       Kind::kNothing},
      {"Ctrl+Y at the closing screen: ours, nothing to redo",
       {'y', kCtrl, false, false},
       true,
       true,
       Kind::kNothing},
      {"Ctrl+D at the closing screen discards",
       {'d', kCtrl, false, false},
       true,
       true,
       Kind::kDiscard},
      {"Ctrl+D in the editor is the program's",
       {'d', kCtrl, false, false},
       true,
       false,
       Kind::kProgramsKey},
      {"D alone at the closing screen is the program's",
       {'d', false, false, false},
       true,
       true,
       Kind::kProgramsKey},
      {"Ctrl+Alt+D at the closing screen is the program's",
       {'d', kCtrl, false, kAlt},
       true,
       true,
       Kind::kProgramsKey},
      {"before the editor starts Ctrl+S is the program's",
       {'s', kCtrl, false, false},
       false,
       false,
       Kind::kProgramsKey},
      {"before the editor starts Ctrl+Z is the program's",
       {'z', kCtrl, false, false},
       false,
       false,
       Kind::kProgramsKey},
      {"S alone is the program's", {'s', false, false, false}, true, false, Kind::kProgramsKey},
      {"Shift+Z is the program's", {'z', false, kShift, false}, true, false, Kind::kProgramsKey},
      {"Ctrl+Alt+S is the program's", {'s', kCtrl, false, kAlt}, true, false, Kind::kProgramsKey},
      {"Ctrl+Alt+Z is the program's", {'z', kCtrl, false, kAlt}, true, false, Kind::kProgramsKey},
      {"Ctrl+A is the program's", {'a', kCtrl, false, false}, true, false, Kind::kProgramsKey},
      {"Ctrl with a key that is no letter",
       {0, kCtrl, false, false},
       true,
       false,
       Kind::kProgramsKey},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE attaches the row's description to any failure in this iteration, since the rows
    // otherwise differ only in values.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(workCommand(c.key, c.started, c.closing), c.command);
  }
}

// Every row is checked on all three screens and with playing both false and true, six calls per
// row, so these keys must give the same command whatever the screen or playback.
TEST(Keymap, TheWindowsOwnKeysOnEveryScreen) {
  struct Case {
    const char* what;
    KeyName name;
    host::Modifiers mods;
    Kind command;
  };
  const Case cases[] = {
      {"Alt+Enter", KeyName::kReturn, {false, false, true}, Kind::kFullScreen},
      {"Ctrl+Alt+Enter", KeyName::kReturn, {true, false, true}, Kind::kFullScreen},
      {"Enter", KeyName::kReturn, {}, Kind::kProgramsKey},
      {"Ctrl+Break", KeyName::kPause, {true, false, false}, Kind::kBreak},
      {"Ctrl+O", KeyName::kCharacter, {true, false, false}, Kind::kOpen},
      {"Ctrl+Shift+O", KeyName::kCharacter, {true, true, false}, Kind::kProgramsKey},
      {"Ctrl+Alt+O", KeyName::kCharacter, {true, false, true}, Kind::kProgramsKey},
      {"O", KeyName::kCharacter, {}, Kind::kProgramsKey},
      {"Pause", KeyName::kPause, {}, Kind::kProgramsKey},
  };
  for (const Case& c : cases) {
    for (const Screen screen : {Screen::kTitle, Screen::kEditor, Screen::kClosing}) {
      for (const bool playing : {false, true}) {
        // The trace names the screen by its integer value, so a failure reads like "Ctrl+O on
        // screen 1, playing".
        SCOPED_TRACE(std::string(c.what) + " on screen " +
                     std::to_string(static_cast<int>(screen)) + (playing ? ", playing" : ""));
        KeyPress press;
        press.name = c.name;
        press.mods = c.mods;
        // Only character keys carry a letter, and every such row uses 'o', so Ctrl+O differs from
        // Ctrl+Shift+O and Ctrl+Alt+O by modifiers alone.
        if (c.name == KeyName::kCharacter) press.character = 'o';
        EXPECT_EQ(host::keyCommand(press, screen, playing).kind, c.command);
      }
    }
  }
}

// The whole box text is pinned word for word, including the guide path passed in, which reappears
// after "The guide: " on the last line.
TEST(Keymap, TheKeysBoxIsMadeFromTheKeymap) {
  EXPECT_EQ(host::keysHelpText("/usr/share/malvix/MALVIX.DOC"),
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
            "The keys click the editor's own buttons, as the mouse would:\n"
            "Space         Play (Stop while playing)\n"
            "Left, Right   the scroll arrows\n"
            "Shift+Left, Shift+Right, Page Up, Page Down\n"
            "              a whole window back or on\n"
            "Home, End     the track's first and last column\n"
            "+ and -       Zoom In and Zoom Out\n"
            "Esc           Stop while playing\n"
            "F             the view follows the sound, or stays\n"
            "F1 or ?       this help\n"
            "The wheel     the scroll arrows; with Ctrl, Zoom In and Out\n"
            "Ctrl+S        saves a copy\n"
            "Ctrl+Shift+S  saves it under a name you choose\n"
            "Ctrl+O        opens another recording\n"
            "Ctrl+Z        undoes\n"
            "Ctrl+Y        redoes\n"
            "Alt+Enter     switches to full screen\n"
            "\n"
            "The guide: /usr/share/malvix/MALVIX.DOC");
  // One screen: no tab, and no line wider than a box's line.
  const std::string text = host::keysHelpText("/usr/share/malvix/MALVIX.DOC");
  // The box must fit one screen, so a tab is not allowed anywhere in the text.
  EXPECT_EQ(text.find('\t'), std::string::npos);
  std::istringstream lines(text);
  // getline splits on newline without keeping it, so each measured length excludes the line end;
  // the empty separator lines measure 0.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), host::kBoxLineWidth) << line;
  }
}

// --- the documents' key tables ---

std::string fileText(const std::string& path) {
  // Reads the whole file at path through its stream buffer into one string.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Strips spaces only, not tabs, from both ends: "  ab " gives first 2, last 3 and substr(2, 2) =
// "ab"; an empty string or one of spaces alone gives "".
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  const auto last = s.find_last_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// The README's key table: the rows under "| key | clicks |", as
// {keys, what they do}.
std::vector<host::KeyHelp> readmeTable(const std::string& text) {
  std::vector<host::KeyHelp> rows;
  // Parsing starts at the heading row; the heading and the separator rule under it are read and
  // dropped.
  std::istringstream lines(text.substr(text.find("| key | clicks |")));
  std::string line;
  std::getline(lines, line);  // the head
  std::getline(lines, line);  // its rule
  // The table ends at the first line that, once trimmed, does not begin with a bar, such as a
  // blank line or the text after the table.
  while (std::getline(lines, line)) {
    const std::string row = trimmed(line);
    if (!row.starts_with('|')) break;
    // Worked through "| Space | Play |" (size 16): bar is 7, substr(1, 6) is " Space" and
    // substr(10, 16 - 7 - 4 = 5) is "Play ", which leaves out the closing bar; trimming gives
    // {"Space", "Play"}.
    const std::size_t bar = row.find(" | ");
    rows.push_back(
        {trimmed(row.substr(1, bar - 1)), trimmed(row.substr(bar + 3, row.size() - bar - 4))});
  }
  return rows;
}

// Man's escapes as the reader sees them.
std::string unescaped(std::string s) {
  // Each \- becomes -, and the search resumes at the replaced spot, whose character is now '-', so
  // a\-\-b gives a--b.
  for (std::size_t at = s.find("\\-"); at != std::string::npos; at = s.find("\\-", at)) {
    s.replace(at, 2, "-");
  }
  return s;
}

// malvix(1)'s key table: each .TP under ".SS Keys and the wheel", its
// ".B" line the keys (quoted or not) and the lines after it what they do.
std::vector<host::KeyHelp> manTable(const std::string& text) {
  std::vector<host::KeyHelp> rows;
  // The section runs from its .SS heading to the next line starting .SH; with none after it, npos
  // - start reaches to the end of the text.
  const std::size_t start = text.find(".SS Keys and the wheel");
  std::istringstream lines(text.substr(start, text.find("\n.SH", start) - start));
  std::string line;
  // keysNext is set by .TP and cleared by the .B line that follows it, so only the first .B after
  // each .TP is taken as keys.
  bool keysNext = false;
  while (std::getline(lines, line)) {
    if (line == ".TP") {
      keysNext = true;
    } else if (keysNext && line.starts_with(".B ")) {
      std::string keys = line.substr(3);
      // Quoted keys lose their first and last characters, so a .B line of "Left, Right" in quotes
      // yields Left, Right.
      if (keys.starts_with('"')) keys = keys.substr(1, keys.size() - 2);
      rows.push_back({unescaped(keys), ""});
      keysNext = false;
    } else if (!rows.empty()) {
      std::string& does = rows.back().does;
      does += (does.empty() ? "" : " ") + unescaped(line);
    }
  }
  return rows;
}

TEST(Keymap, TheReadmeAndTheManualGiveTheKeymapsKeysInItsWords) {
  // The keymap's rows are the reference: each document's table must list the same keys in the same
  // order.
  const std::vector<host::KeyHelp> keymap = host::controlKeysHelp();
  const struct {
    const char* document;
    std::vector<host::KeyHelp> table;
  } documents[] = {
      {"README.md", readmeTable(fileText(MALVIX_SOURCE_DIR "/README.md"))},
      {"malvix.1", manTable(fileText(MALVIX_SOURCE_DIR "/packaging/man/malvix.1.in"))},
  };
  for (const auto& d : documents) {
    SCOPED_TRACE(d.document);
    // ASSERT_EQ returns from the whole test on a count mismatch, so the indexed loop below never
    // reads past either table, and a mismatch in the README leaves the manual unchecked.
    ASSERT_EQ(d.table.size(), keymap.size());
    for (std::size_t i = 0; i < keymap.size(); ++i) {
      // Keys must match exactly, after trimming and unescaping, while the description is compared
      // only as a prefix.
      EXPECT_EQ(d.table[i].keys, keymap[i].keys);
      // A document may say more after the keymap's words.
      EXPECT_TRUE(d.table[i].does.starts_with(keymap[i].does))
          << d.table[i].does << "\ndoes not start with\n"
          << keymap[i].does;
    }
  }
}

}  // namespace
