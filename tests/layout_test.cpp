// The layout as the screen shows it: each button's frame is found in the
// picture, then pressed through the editor just inside and just outside it.
// A button drawn away from where the editor answers it fails here.
#include "malvix/layout.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "digitize/vpmod.hpp"
#include "malvix/voice_buffer.hpp"
#include "tests/editor_fixture.hpp"

namespace {

using namespace malvix;
using testing_support::EditorFixture;

constexpr int kWidth = 640, kHeight = 350;
constexpr int kWhite = 15, kLightGray = 7;

// What a press on a button does, seen from outside the editor.
enum class Does {
  kPlay,
  kStop,
  kPlayBlock,
  kErase,
  kDelete,
  kCopy,
  kMove,
  kReverse,
  kZoomIn,
  kZoomOut,
  kGive
};

// Where the editor answers a press, against the drawn frame.
enum class Reach {
  kFrame,       // the frame and all inside it
  kTopRow,      // the frame, and on down to y 22
  kInsideSides  // the top and bottom lines count, the left and right ones
                // only at the screen's edge
};

struct Control {
  const char* name;
  Point face;  // a pixel inside the frame, on the face
  int frame;   // the frame's colour
  Reach reach;
  Does does;
  int which;  // the block (2 or 4) or the mark (0..5)
};

struct Layout : EditorFixture {
  bool playback = false;

  void TearDown() override { stopPlayback(); }
  void stopPlayback() {
    if (playback) PVOICE_CLEANUP();
    playback = false;
  }

  // 20,000 bytes of 0x55 with room for a copy, both blocks valid and drawn,
  // nothing pending.
  void SetUp() override {
    boot(std::vector<uint8_t>(20000, 0x55), 5000);
    e.Mark[2] = 1000, e.Mark[3] = 2000, e.Mark[4] = 5000, e.Mark[5] = 6000;
    Display_Blockbuttons(e.Mark);
    m->callLog().take();
    start = e;
    startLen = Play_Len;
    for (int32_t p = 0; p < Buf_Len; ++p) bytes.push_back(Buf[p]);
  }
  // Back to that state after a press: the editor's state and the buffer.
  void fresh() {
    stopPlayback();
    e = start;
    Play_Len = startLen;
    for (int32_t p = 0; p < Buf_Len; ++p) Buf[p] = bytes[static_cast<std::size_t>(p)];
  }
  Edit_State start{};
  int32_t startLen = 0;
  std::vector<uint8_t> bytes;

  static int px(int x, int y) { return static_cast<int>(pc::getpixel(x, y)); }

  // The frame round `face`: the rectangle just outside the region of
  // pixels not of the frame's colour that holds `face`, whose four sides
  // must all be of the frame's colour.
  static Rect frameAround(Point face, int frame) {
    std::vector<bool> seen(kWidth * kHeight);
    std::vector<Point> todo{face};
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
    while (!todo.empty()) {
      const Point p = todo.back();
      todo.pop_back();
      if (p.x < 0 || p.x >= kWidth || p.y < 0 || p.y >= kHeight) {
        ADD_FAILURE() << "no frame round " << face.x << "," << face.y;
        return {};
      }
      if (seen[p.y * kWidth + p.x] || px(p.x, p.y) == frame) continue;
      seen[p.y * kWidth + p.x] = true;
      left = std::min<int>(left, p.x), right = std::max<int>(right, p.x);
      top = std::min<int>(top, p.y), bottom = std::max<int>(bottom, p.y);
      for (const Point n :
           {Point{static_cast<int16_t>(p.x - 1), p.y}, Point{static_cast<int16_t>(p.x + 1), p.y},
            Point{p.x, static_cast<int16_t>(p.y - 1)}, Point{p.x, static_cast<int16_t>(p.y + 1)}}) {
        todo.push_back(n);
      }
    }
    const Rect r{static_cast<int16_t>(left - 1), static_cast<int16_t>(top - 1),
                 static_cast<int16_t>(right + 1), static_cast<int16_t>(bottom + 1)};
    for (int x = r.left; x <= r.right; ++x) {
      EXPECT_EQ(px(x, r.top), frame) << x << "," << r.top;
      EXPECT_EQ(px(x, r.bottom), frame) << x << "," << r.bottom;
    }
    for (int y = r.top; y <= r.bottom; ++y) {
      EXPECT_EQ(px(r.left, y), frame) << r.left << "," << y;
      EXPECT_EQ(px(r.right, y), frame) << r.right << "," << y;
    }
    return r;
  }

  // Whether a press at (x, y) on a fresh screen does what `c` does.
  bool works(const Control& c, int x, int y) {
    fresh();
    const bool plays = c.does == Does::kPlay || c.does == Does::kStop || c.does == Does::kPlayBlock;
    if (plays) {
      EXPECT_EQ(PVOICE_INIT(), 0);
      playback = true;
      if (c.does == Does::kStop) Play_Range(e);
    }
    if (c.does == Does::kGive) e.Set = 777;
    const int32_t len = Play_Len;
    // The release is queued with the press, so that a press that quits
    // finds the buttons up and returns.
    press(x, y);
    press(x, y, 0);
    pass();
    pass();
    switch (c.does) {
      case Does::kPlay:
      case Does::kPlayBlock:
        return vpmod::PLAYING.load() == 1;
      case Does::kStop:
        return vpmod::PLAYING.load() == 0;
      case Does::kErase:
        return Buf[e.Mark[c.which] + 10] == 0xFF;
      case Does::kDelete:
        return Play_Len < len;
      case Does::kCopy:
        return Play_Len > len;
      case Does::kMove:
        return e.Mark[c.which] == 0 && Play_Len == len;
      case Does::kReverse:
        return Buf[e.Mark[c.which] + 10] == 0xAA;
      case Does::kZoomIn:
        return e.Scale == 4000;
      case Does::kZoomOut:
        return e.Scale == 16000;
      case Does::kGive:
        return e.Mark[c.which] == 777;
    }
    return false;
  }
};

Point insideCorner(const Rect& r, int dx = 0) {
  return {static_cast<int16_t>(r.left + dx + 1), static_cast<int16_t>(r.top + 1)};
}

TEST_F(Layout, EveryButtonAnswersInsideItsDrawnFrameAndNotOutside) {
  std::vector<Control> controls = {
      {"Play", insideCorner(kPlayButton), kLightGray, Reach::kTopRow, Does::kPlay, 0},
      {"Stop", insideCorner(kStopButton), kLightGray, Reach::kTopRow, Does::kStop, 0},
      {"In", insideCorner(kZoomIn.box), kWhite, Reach::kFrame, Does::kZoomIn, 0},
      {"Out", insideCorner(kZoomOut.box), kWhite, Reach::kFrame, Does::kZoomOut, 0},
  };
  for (int i = 0; i < 6; ++i) {
    controls.push_back({kMarkButton[i].text, insideCorner(kMarkButton[i].box), kWhite,
                        Reach::kInsideSides, Does::kGive, i});
  }
  for (int n = 0; n < 2; ++n) {
    const int x = kBlockPanel[n].box.left;
    const int16_t begin = static_cast<int16_t>(2 + 2 * n);
    controls.push_back({kBlockPanel[n].text, insideCorner(kBlockTitleBar, x), kWhite, Reach::kFrame,
                        Does::kPlayBlock, begin});
    for (const auto& [b, does] :
         {std::pair{kErase, Does::kErase}, std::pair{kDelete, Does::kDelete},
          std::pair{kCopy, Does::kCopy}, std::pair{kMove, Does::kMove},
          std::pair{kReverse, Does::kReverse}}) {
      controls.push_back({b.text, insideCorner(b.box, x), kWhite, Reach::kFrame, does, begin});
    }
  }

  std::vector<std::pair<const Control*, Rect>> frames;
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    frames.emplace_back(&c, frameAround(c.face, c.frame));
  }

  for (const auto& [c, f] : frames) {
    SCOPED_TRACE(testing::Message() << c->name << " drawn at " << f.left << "," << f.top << " - "
                                    << f.right << "," << f.bottom);
    Rect hit = f;
    if (c->reach == Reach::kTopRow) hit.bottom = 22;
    if (c->reach == Reach::kInsideSides) {
      hit.left = static_cast<int16_t>(hit.left + 1);
      if (hit.right < kWidth - 1) hit.right = static_cast<int16_t>(hit.right - 1);
    }
    const int midX = (hit.left + hit.right) / 2, midY = (hit.top + hit.bottom) / 2;
    for (const auto& [x, y] : {std::pair{hit.left, hit.top}, std::pair{hit.right, hit.top},
                               std::pair{hit.left, hit.bottom}, std::pair{hit.right, hit.bottom}}) {
      EXPECT_TRUE(works(*c, x, y)) << "inside at " << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{hit.left - 1, midY}, std::pair{hit.right + 1, midY},
                               std::pair{midX, hit.top - 1}, std::pair{midX, hit.bottom + 1}}) {
      if (x < 0 || x >= kWidth || y < 0) continue;
      EXPECT_FALSE(works(*c, x, y)) << "outside at " << x << "," << y;
    }
  }
}

}  // namespace
