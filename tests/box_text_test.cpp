// A message box's text: long lines broken at a slash or a space, or every
// so many characters, so that a long path never makes a box wider than
// the screen. And the recovery question's box: its words, its buttons and
// what each answers.
#include "host/session/box_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/session/recovery_box.hpp"

namespace {

// The expected texts show where boxText breaks: after the last slash or space that still fits,
// which stays at the end of its line, as in "could not " (10 characters at width 12). Failing
// that, it breaks after exactly width characters. A slash that is a line's first character does
// not count, so "/" and twelve b's at width 5 are cut into "/bbbb", "bbbbb" and "bbb".
TEST(BoxText, LongLinesAreBrokenAtASlashOrSpaceOrEveryWidthCharacters) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t width;
    std::string laidOut;
  };
  // Widths count characters: each é is two bytes of UTF-8, so width 2 puts two é, four bytes, on
  // each line. A newline already in the text starts a fresh count.
  const Case cases[] = {
      {"short lines stand", "The recording\nwas saved.", 20, "The recording\nwas saved."},
      {"a line of exactly the width", "0123456789", 10, "0123456789"},
      {"a path breaks after its slashes", "/home/user/takes/today.voi", 12,
       "/home/user/\ntakes/\ntoday.voi"},
      {"words break after a space", "could not be written here", 12,
       "could not \nbe written \nhere"},
      {"no slash nor space: every width characters", std::string(25, 'a'), 10,
       std::string(10, 'a') + "\n" + std::string(10, 'a') + "\n" + std::string(5, 'a')},
      {"a slash at the start is no break", "/" + std::string(12, 'b'), 5, "/bbbb\nbbbbb\nbbb"},
      {"characters, not bytes", "\u00e9\u00e9\u00e9\u00e9\u00e9", 2,
       "\u00e9\u00e9\n\u00e9\u00e9\n\u00e9"},
      {"each line on its own", "ab/cd\n" + std::string(6, 'x'), 3, "ab/\ncd\nxxx\nxxx"},
      {"empty", "", 3, ""},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the case's name to any failure inside the loop, so a failing case is known
    // by its name.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::boxText(c.text, c.width), c.laidOut);
  }
}

TEST(BoxText, APathOf4500BytesMakesLinesOfTheBoxsWidth) {
  // Segments "/folder-N" are appended, N being the length so far ("/folder-0", "/folder-9",
  // "/folder-18", ...), until there are at least 4500 bytes. The path is ASCII, so measuring lines
  // in bytes below equals measuring characters.
  std::string path;
  while (path.size() < 4500) path += "/folder-" + std::to_string(path.size());
  const std::string laidOut = host::boxText("Saved as\n" + path + "\n\nDone.");
  std::size_t widest = 0;
  std::string joined;
  std::size_t start = 0;
  // The condition is <= so that the last line, which ends at the text's end rather than at a
  // newline, is measured too: find gives npos there, min turns it into the length, and start
  // becomes size + 1, which ends the loop.
  while (start <= laidOut.size()) {
    const std::size_t end = std::min(laidOut.find('\n', start), laidOut.size());
    widest = std::max(widest, end - start);
    start = end + 1;
  }
  EXPECT_LE(widest, host::kBoxLineWidth);
  // Nothing is lost: without the breaks it is the text again.
  for (const char c : laidOut) {
    if (c != '\n') joined += c;
  }
  EXPECT_EQ(joined, "Saved as" + path + "Done.");
}

// When the edits fit, there are three buttons, Return choosing Recover (0) and Escape choosing
// Later (2). Otherwise only Discard and Later remain, both keys on Later (1). A nonzero second fit
// field names the memory needed (320 gives "-m 320"); a 0 there says no memory holds them.
// recoveryAnswer maps each button index back to its answer.
TEST(RecoveryBox, EditsThatFitAreOfferedToRecoverAndThoseThatDoNotWithTheMemoryTheyNeed) {
  struct Case {
    const char* what;
    host::RecoveryFit fit;
    std::string ending;                         // the text's last words
    std::vector<std::string> buttons;           // the labels, left to right
    std::size_t returnKey, escapeKey;           // the buttons Return and Escape choose
    std::vector<host::RecoveryAnswer> answers;  // of each button
  };
  using A = host::RecoveryAnswer;
  const Case cases[] = {
      {"fits",
       {true, 0},
       "(kept at 12:00 in /j/a.journal).\n\nRecover them, discard them, or decide at the next "
       "start?",
       {"Recover", "Discard", "Later"},
       0,
       2,
       {A::kRecover, A::kDiscard, A::kLater}},
      {"needs more memory",
       {false, 320},
       "KB of memory holds: start Malvix with -m 320 to recover them.\n\nDiscard them, or keep "
       "them for later?",
       {"Discard", "Later"},
       1,
       1,
       {A::kDiscard, A::kLater}},
      {"no memory holds them",
       {false, 0},
       "no memory Malvix can have holds them.\n\nDiscard them, or keep them for later?",
       {"Discard", "Later"},
       1,
       1,
       {A::kDiscard, A::kLater}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const host::RecoveryOffer offer{"/r/talk.voi", "/j/a.journal", "12:00", 90000, 200, c.fit};
    const host::Box box = host::recoveryBox(offer);
    EXPECT_EQ(box.title, "Malvix: recover unsaved edits");
    EXPECT_TRUE(box.text.starts_with("Malvix ended without saving the edits of\n/r/talk.voi\n"));
    // The whole text is printed on failure, since only its start and end are compared.
    EXPECT_TRUE(box.text.ends_with(c.ending)) << box.text;
    ASSERT_EQ(box.buttons.size(), c.buttons.size());
    for (std::size_t i = 0; i < c.buttons.size(); ++i) {
      EXPECT_EQ(box.buttons[i].label, c.buttons[i]);
      EXPECT_EQ(box.buttons[i].returnKey, i == c.returnKey);
      EXPECT_EQ(box.buttons[i].escapeKey, i == c.escapeKey);
      EXPECT_EQ(host::recoveryAnswer(offer, i), c.answers[i]);
    }
  }
}

}  // namespace
