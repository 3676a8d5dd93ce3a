// The block operations: the bytes they leave, the marks and the length they
// leave, and that nothing outside the voice buffer is touched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "tests/editor_fixture.hpp"

namespace {

using namespace malvix;
using ::testing::ElementsAreArray;
using testing_support::EditorFixture;

// A recording whose bytes are all different: 0, 1, 2, ...
std::vector<uint8_t> counting(std::size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t{0});
  return v;
}

struct Blocks : EditorFixture {
  std::vector<uint8_t> recording() const {
    std::vector<uint8_t> v(static_cast<std::size_t>(Play_Len));
    for (int32_t i = 0; i < Play_Len; ++i) v[static_cast<std::size_t>(i)] = Buf[i];
    return v;
  }
  std::vector<int32_t> marks() const { return {e.Mark, e.Mark + kMarks}; }
  void setMarks(const std::vector<int32_t>& values) {
    std::copy(values.begin(), values.end(), e.Mark);
  }
  // Clicks a button of block (1)'s panel.
  void button1(int x, int y) { click(200 + x, y); }
  void button2(int x, int y) { click(380 + x, y); }
  static constexpr int kErase[2] = {20, 30}, kDelete[2] = {70, 30}, kCopy[2] = {20, 45},
                       kMove[2] = {70, 45}, kReverse[2] = {20, 60}, kBetween[2] = {50, 45};
};

TEST_F(Blocks, EraseSetsEverySampleOfTheStretchToOne) {
  boot(counting(40));
  setMarks({0, 40, 10, 12, 0, 0});
  button1(kErase[0], kErase[1]);
  auto expected = counting(40);
  expected[10] = expected[11] = expected[12] = 0xFF;
  EXPECT_THAT(recording(), ElementsAreArray(expected));
  EXPECT_THAT(marks(), ElementsAreArray({0, 40, 10, 12, 0, 0}));
  EXPECT_EQ(lastFlags, "MB-V");
}

TEST_F(Blocks, DeleteClosesTheGapAndTheMarksFollow) {
  boot(counting(40));
  setMarks({25, 40, 10, 20, 10, 0});
  button1(kDelete[0], kDelete[1]);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 40; ++i) {
    if (i < 10 || i >= 20) expected.push_back(static_cast<uint8_t>(i));
  }
  EXPECT_THAT(recording(), ElementsAreArray(expected));
  EXPECT_EQ(Play_Len, 30);
  // The mark at 25 moves to 15, Stop to the new end, a mark equal to Begin
  // stays; the block is gone.
  EXPECT_THAT(marks(), ElementsAreArray({15, 30, 0, 0, 10, 0}));
  EXPECT_EQ(pc::getpixel(250, 10), 0u);  // its panel blanked
}

TEST_F(Blocks, MarksInsideADeletedStretchComeToRestAtItsBegin) {
  boot(counting(40));
  setMarks({12, 19, 10, 20, 15, 0});
  button1(kDelete[0], kDelete[1]);
  EXPECT_THAT(marks(), ElementsAreArray({10, 10, 0, 0, 10, 0}));
  for (int32_t mark : marks()) {
    EXPECT_GE(mark, 0);
    EXPECT_LE(mark, Play_Len);
  }
}

TEST_F(Blocks, ReverseTwiceGivesBackTheBytes) {
  boot(counting(40));
  setMarks({0, 40, 10, 11, 0, 0});  // the shortest block: two bytes, 16 samples
  button1(kReverse[0], kReverse[1]);
  auto expected = counting(40);
  // Byte 11 (0x0B = 00001011) reversed is 11010000; byte 10 (00001010) 01010000.
  expected[10] = 0xD0;
  expected[11] = 0x50;
  EXPECT_THAT(recording(), ElementsAreArray(expected));
  button1(kReverse[0], kReverse[1]);
  EXPECT_THAT(recording(), ElementsAreArray(counting(40)));
  EXPECT_EQ(m->heap().blocksInUse(), 2u);  // the buffer and the mouse's storage: Temp was freed
}

TEST_F(Blocks, CopyInsertsTheBlockAtTheOtherBlocksBegin) {
  boot(counting(40), 100);
  setMarks({0, 40, 10, 12, 30, 0});
  button1(kCopy[0], kCopy[1]);
  std::vector<uint8_t> expected = counting(30);
  for (uint8_t b = 10; b <= 12; ++b) expected.push_back(b);
  for (uint8_t b = 30; b < 40; ++b) expected.push_back(b);
  EXPECT_THAT(recording(), ElementsAreArray(expected));
  EXPECT_EQ(Play_Len, 43);
  // Marks after D move by the three bytes; the copy is block (2).
  EXPECT_THAT(marks(), ElementsAreArray({0, 43, 10, 12, 30, 32}));
  EXPECT_EQ(lastFlags, "MBWV");
}

TEST_F(Blocks, CopyOntoADestinationInsideTheSourceCopiesItAsItStood) {
  boot(counting(40), 100);
  setMarks({0, 40, 10, 14, 12, 0});
  button1(kCopy[0], kCopy[1]);
  std::vector<uint8_t> expected = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                   10, 11, 10, 11, 12, 13, 14, 12, 13, 14};
  for (uint8_t b = 15; b < 40; ++b) expected.push_back(b);
  EXPECT_THAT(recording(), ElementsAreArray(expected));
  // The source's End moves past the inserted copy.
  EXPECT_THAT(marks(), ElementsAreArray({0, 45, 10, 19, 12, 16}));
}

TEST_F(Blocks, MoveTowardsTheStartKeepsEveryByte) {
  boot(counting(40));
  setMarks({12, 40, 20, 23, 5, 0});
  button1(kMove[0], kMove[1]);
  std::vector<uint8_t> expected = {0, 1, 2, 3, 4, 20, 21, 22, 23};
  for (uint8_t b = 5; b < 20; ++b) expected.push_back(b);
  for (uint8_t b = 24; b < 40; ++b) expected.push_back(b);
  EXPECT_THAT(recording(), ElementsAreArray(expected));
  EXPECT_EQ(Play_Len, 40);
  // Start at 12 (between D and Begin) moves up by the four bytes; the moved
  // block is gone and the destination spans it.
  EXPECT_THAT(marks(), ElementsAreArray({16, 40, 0, 0, 5, 8}));
}

TEST_F(Blocks, MoveTowardsTheEndKeepsEveryByte) {
  boot(counting(40));
  setMarks({21, 40, 5, 8, 20, 0});
  button1(kMove[0], kMove[1]);
  // Bytes 9..23 close up the old place; the block stands at 20..23.
  std::vector<uint8_t> expected = {0, 1, 2, 3, 4};
  for (uint8_t b = 9; b < 24; ++b) expected.push_back(b);
  for (uint8_t b = 5; b <= 8; ++b) expected.push_back(b);
  for (uint8_t b = 24; b < 40; ++b) expected.push_back(b);
  EXPECT_THAT(recording(), ElementsAreArray(expected));
  // Start at 21 stood on a byte that closed up by four: it follows it.
  EXPECT_THAT(marks(), ElementsAreArray({17, 40, 0, 0, 20, 23}));
}

TEST_F(Blocks, MoveTowardsTheEndPastTheRecordingStopsAtItsEnd) {
  boot(counting(40), 3);            // hardly any room after the recording
  setMarks({0, 40, 5, 14, 38, 0});  // ten bytes to byte 38: past the end
  button1(kMove[0], kMove[1]);
  std::vector<uint8_t> expected = {0, 1, 2, 3, 4};
  for (uint8_t b = 15; b < 40; ++b) expected.push_back(b);
  for (uint8_t b = 5; b < 15; ++b) expected.push_back(b);
  EXPECT_THAT(recording(), ElementsAreArray(expected));
  EXPECT_THAT(marks(), ElementsAreArray({0, 40, 0, 0, 30, 39}));
  for (int32_t i = 40; i < Buf_Len; ++i) EXPECT_EQ(static_cast<uint8_t>(Buf[i]), 0xEE);
}

TEST_F(Blocks, ABlockReachingTheEndNeverTakesTheByteAfterIt) {
  // End = Play_Len = Buf_Len: the byte after the recording is outside the
  // buffer. No operation may touch it, and none may bring spare room into
  // the recording.
  for (const auto& [name, button] : {std::pair{"erase", kErase}, std::pair{"reverse", kReverse},
                                     std::pair{"move", kMove}, std::pair{"copy", kCopy}}) {
    SCOPED_TRACE(name);
    boot(counting(40), 0);
    setMarks({0, 40, 30, 40, 10, 0});
    m->memory().write(Buf.linear() + 40, 0x77);  // the byte just past the buffer
    button1(button[0], button[1]);
    EXPECT_EQ(m->memory().read(Buf.linear() + 40), 0x77);
    EXPECT_EQ(Play_Len, 40);
    auto bytes = recording();
    std::sort(bytes.begin(), bytes.end());
    if (std::string(name) == "move") {
      EXPECT_THAT(bytes, ElementsAreArray(counting(40)));  // the same bytes, moved
    }
    for (int32_t mark : marks()) EXPECT_LE(mark, Play_Len);
  }
}

TEST_F(Blocks, CopyAndMoveWithoutADestinationOrRoomOrMemory) {
  struct Case {
    const char* what;
    std::vector<int32_t> marks;
    int32_t room;
    const int* button;
    bool failAllocation;
    bool drawn;
  };
  const Case cases[] = {
      {"copy, other Begin unset", {0, 40, 10, 20, 0, 0}, 100, kCopy, false, false},
      {"move, destination equals Begin", {0, 40, 10, 20, 10, 0}, 100, kMove, false, false},
      {"copy, no room", {0, 40, 10, 20, 30, 0}, 10, kCopy, false, true},
      {"between copy and move", {0, 40, 10, 20, 30, 0}, 100, kBetween, false, true},
      {"copy, no scratch memory", {0, 40, 10, 20, 30, 0}, 100, kCopy, true, false},
      {"reverse, no scratch memory", {0, 40, 10, 20, 30, 0}, 100, kReverse, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot(counting(40), c.room);
    setMarks(c.marks);
    if (c.failAllocation) m->heap().failAllocationNumber(1);
    button1(c.button[0], c.button[1]);
    EXPECT_THAT(recording(), ElementsAreArray(counting(40)));
    EXPECT_THAT(marks(), ElementsAreArray(c.marks));
    EXPECT_EQ(Play_Len, 40);
    EXPECT_EQ(!m->callLog().take().empty(), c.drawn);
  }
}

TEST_F(Blocks, AHeldCopyKeepsInsertingUntilTheBufferIsFull) {
  boot(counting(40), 10);
  setMarks({0, 40, 10, 12, 30, 0});
  press(200 + kCopy[0], kCopy[1]);
  for (int i = 0; i < 6; ++i) pass();
  // Three bytes a copy, while more than two bytes of room are left: 3 copies.
  EXPECT_EQ(Play_Len, 49);
  EXPECT_EQ(Buf_Len - Play_Len, 1);
}

TEST_F(Blocks, BlockTwoWorksTheSameWay) {
  boot(counting(40), 100);
  setMarks({0, 40, 5, 0, 20, 22});
  button2(kCopy[0], kCopy[1]);
  std::vector<uint8_t> expected = {0, 1, 2, 3, 4, 20, 21, 22};
  for (uint8_t b = 5; b < 40; ++b) expected.push_back(b);
  EXPECT_THAT(recording(), ElementsAreArray(expected));
  EXPECT_THAT(marks(), ElementsAreArray({0, 43, 5, 7, 23, 25}));
}

TEST_F(Blocks, RandomOperationsNeverLoseInventOrStrayOutsideTheBuffer) {
  // Bytes are tagged by their value (all different), so every operation's
  // result can be checked as a change of the set of bytes.
  uint32_t seed = 12345;
  auto next = [&seed](int32_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(n));
  };
  const int* buttons[] = {kErase, kDelete, kCopy, kMove, kReverse};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const int32_t len = 2 + next(60);
    boot(counting(static_cast<std::size_t>(len)), next(40));
    const uint32_t after = Buf.linear() + static_cast<uint32_t>(Buf_Len);
    for (uint32_t i = 0; i < 8; ++i) m->memory().write(after + i, 0x77);
    std::vector<int32_t> values(kMarks);
    for (int32_t& v : values) v = next(len + 1);
    values[2] = 1 + next(len);  // a valid block (1)
    values[3] = values[2] + 1 + next(len - values[2] + 1);
    if (values[3] > len) values[3] = len;
    if (values[3] <= values[2]) continue;
    setMarks(values);
    const int* button = buttons[next(5)];
    const auto before = recording();
    button1(button[0], button[1]);
    for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(m->memory().read(after + i), 0x77);
    ASSERT_LE(Play_Len, Buf_Len);
    for (int32_t mark : marks()) {
      ASSERT_GE(mark, 0);
      ASSERT_LE(mark, Play_Len);
    }
    auto sortedBefore = before;
    auto sortedAfter = recording();
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    if (button == kMove) {
      EXPECT_EQ(sortedAfter, sortedBefore);
    }
    if (button == kCopy) {
      // Every byte is still there, and what was added is the block's bytes.
      EXPECT_TRUE(std::includes(sortedAfter.begin(), sortedAfter.end(), sortedBefore.begin(),
                                sortedBefore.end()));
    }
    if (button == kDelete) {
      EXPECT_EQ(Play_Len, static_cast<int32_t>(before.size()) - (values[3] - values[2]));
    }
  }
}

}  // namespace
