// A message box's text: long lines broken at a slash or a space, or every
// so many characters, so that a long path never makes a box wider than
// the screen.
#include "host/sdl/box_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BoxText, LongLinesAreBrokenAtASlashOrSpaceOrEveryWidthCharacters) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t width;
    std::string laidOut;
  };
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
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::boxText(c.text, c.width), c.laidOut);
  }
}

TEST(BoxText, APathOf4500BytesMakesLinesOfTheBoxsWidth) {
  std::string path;
  while (path.size() < 4500) path += "/folder-" + std::to_string(path.size());
  const std::string laidOut = host::boxText("Saved as\n" + path + "\n\nDone.");
  std::size_t widest = 0;
  std::string joined;
  std::size_t start = 0;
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

}  // namespace
