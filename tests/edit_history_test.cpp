// The editor's state kept by the host: told at the top of each pass, put
// back by undo and redo, and drawn again through the program's own
// routines. Random sequences of editor operations are checked against a
// model of every state the editor was in.
#include "host/edit/edit_history.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/edit/edit_name.hpp"
#include "host/headless/headless.hpp"
#include "malvix/layout.hpp"
#include "malvix/voice_buffer.hpp"
#include "testing/temp_dir.hpp"
#include "tests/editor_fixture.hpp"

namespace {

using namespace malvix;
using testing_support::EditorFixture;

// The editor's state as the test reads it straight from the program.
struct Seen {
  std::vector<uint8_t> recording;
  std::array<int32_t, kMarks> marks{};
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::vector<uint8_t> randomBytes(std::size_t n, uint32_t& seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

struct EditHistoryTest : EditorFixture {
  std::unique_ptr<host::EditHistory> kept;

  // A new history kept for the machine booted last.
  host::EditHistory& keep() {
    kept = std::make_unique<host::EditHistory>();
    m->statePort().setKeeper(kept.get());
    return *kept;
  }

  Seen seen() const {
    Seen s;
    s.recording.resize(static_cast<std::size_t>(Play_Len));
    for (int32_t i = 0; i < Play_Len; ++i) s.recording[static_cast<std::size_t>(i)] = Buf[i];
    std::copy(e.Mark, e.Mark + kMarks, s.marks.begin());
    return s;
  }
  static Seen asSeen(const pc::EditorState& state) { return Seen{*state.recording, state.marks}; }

  // The graphics screen's palette indices.
  std::vector<uint8_t> screen() const {
    pc::Video::Contents c;
    m->video().copy(c);
    std::vector<uint8_t> out;
    for (const auto& row : c.pixels) out.insert(out.end(), row.begin(), row.end());
    return out;
  }
};

// A click with the buttons given at a screen position.
struct Click {
  int x, y;
  uint16_t buttons;
};

// One of the editor's operations, as the clicks that make it: a mark given
// a position picked in the wave area, or reset; a block operation on either
// panel; zoom; scrolling; a position picked or cancelled alone.
std::vector<Click> randomOperation(uint32_t& seed) {
  const auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  const auto markButton = [&](uint16_t buttons) {
    const Rect& b = kMarkButton[next(kMarks)].box;
    return Click{(b.left + b.right) / 2, (b.top + b.bottom) / 2, buttons};
  };
  switch (next(8)) {
    case 0:
    case 1:
      return {{next(640), 200, 1}, markButton(1)};
    case 2:
      return {markButton(2)};
    case 3:
    case 4: {
      // Often with the block set first: its Begin, then its End after it.
      const int block = next(2);
      std::vector<Click> clicks;
      if (next(2) == 0) {
        const int x = next(600);
        const Rect& begin = kMarkButton[2 + 2 * block].box;
        const Rect& end = kMarkButton[3 + 2 * block].box;
        clicks = {{x, 200, 1},
                  {begin.left + 10, begin.top + 10, 1},
                  {x + 1 + next(639 - x), 200, 1},
                  {end.left + 10, end.top + 10, 1}};
      }
      const Label_Button* ops[] = {&kErase, &kDelete, &kCopy, &kMove, &kReverse};
      const Rect& b = ops[next(5)]->box;
      clicks.push_back(
          {kBlockPanel[block].box.left + (b.left + b.right) / 2, (b.top + b.bottom) / 2, 1});
      return clicks;
    }
    case 5:
      return {{60, next(2) == 0 ? 290 : 320, 1}};
    case 6: {
      const int x = next(3) == 0 ? 10 : next(2) == 0 ? 630 : 30 + next(580);
      return {{x, 260, static_cast<uint16_t>(next(4) == 0 ? 2 : 1)}};
    }
    default:
      return {{next(640), 200, static_cast<uint16_t>(next(3) == 0 ? 2 : 1)}};
  }
}

// The name of the edit a click makes when it changes the editor's state,
// read from where it falls on the program's layout: a mark's button gives
// the mark its place, a block panel's buttons are its operations.
std::string nameOfClick(const Click& c) {
  const char* const marks[kMarks] = {"Start", "Stop", "1 Begin", "1 End", "2 Begin", "2 End"};
  for (int i = 0; i < kMarks; ++i) {
    if (Inside(kMarkButton[i].box, static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y))) {
      return std::string(marks[i]) + " mark";
    }
  }
  const Label_Button* ops[] = {&kErase, &kDelete, &kCopy, &kMove, &kReverse};
  for (const Rect& panel : {kBlockPanel[0].box, kBlockPanel[1].box}) {
    for (const Label_Button* op : ops) {
      const Rect r = op->box;
      if (Inside({static_cast<int16_t>(panel.left + r.left), r.top,
                  static_cast<int16_t>(panel.left + r.right), r.bottom},
                 static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y))) {
        return op->text;
      }
    }
  }
  return "?";
}

TEST_F(EditHistoryTest, UndoAndRedoGiveBackEveryStateOverRandomOperations) {
  uint32_t seed = 2024;
  const auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  int undos = 0, redos = 0, changes = 0, recordingChanges = 0;
  std::map<std::string, int> named;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    boot(randomBytes(static_cast<std::size_t>(200 + next(3000)), seed), next(2000));
    host::EditHistory& history = keep();
    pass();
    // The model: every state the editor has been in that undo can reach,
    // and where the editor stands among them.
    std::vector<Seen> model{seen()};
    std::vector<std::string> names{""};  // the edit that led to each state
    std::size_t at = 0;
    ASSERT_EQ(history.levels(), 1u);
    for (int step = 0; step < 80; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step);
      const int what = next(10);
      if (what < 6) {
        for (const Click& c : randomOperation(seed)) {
          click(c.x, c.y, c.buttons);
          const Seen now = seen();
          if (now != model[at]) {
            if (now.recording != model[at].recording) ++recordingChanges;
            model.resize(at + 1);  // what was undone is gone for good
            model.push_back(now);
            names.resize(at + 1);
            names.push_back(nameOfClick(c));
            ++at;
            ++changes;
          }
          ASSERT_EQ(asSeen(*history.current()), model[at]);
        }
        continue;
      }
      const bool undo = what < 8;
      const bool possible = undo ? at > 0 : at + 1 < model.size();
      std::string name;
      ASSERT_EQ(undo ? history.undo(&name) : history.redo(&name), possible);
      if (!possible) continue;
      // Undo names the edit it takes back, redo the one it brings again.
      EXPECT_EQ(name, names[undo ? at : at + 1]);
      ++named[name];
      const int32_t offsBefore = e.Offs_Window, scaleBefore = e.Scale;
      // The mark panel's frames are drawn in the line style the last drawing
      // left (dotted after the mark lines); Build_Screen leaves it solid.
      pc::setlinestyle(pc::SOLID_LINE, 0, pc::NORM_WIDTH);
      pass();
      at = undo ? at - 1 : at + 1;
      (undo ? undos : redos) += 1;
      ASSERT_EQ(seen(), model[at]) << (undo ? "undo" : "redo");
      ASSERT_EQ(asSeen(*history.current()), model[at]);
      // The view window stays, unless the editor's own clamp moves it.
      EXPECT_EQ(e.Scale, scaleBefore);
      EXPECT_EQ(e.Offs_Window, std::clamp(offsBefore, 0, std::max(0, Play_Len * 8 - e.Scale / 2)));
      // The picture is the one the editor builds for this state from
      // scratch, but for the column between the scroll bar's track and its
      // forward line, which the editor's redraw leaves as the thumb last
      // drew it.
      const std::vector<uint8_t> redrawn = screen();
      Build_Screen(e.Offs_Window, e.Scale, e.Mark, e.Set);
      const std::vector<uint8_t> built = screen();
      int differ = 0, x = -1, y = -1;
      for (std::size_t i = 0; i < built.size(); ++i) {
        if (redrawn[i] != built[i] && i % 640 != kScaleRight) {
          ++differ;
          x = static_cast<int>(i % 640), y = static_cast<int>(i / 640);
        }
      }
      ASSERT_EQ(differ, 0) << "pixels differ from Build_Screen's, the last at " << x << "," << y;
    }
  }
  // The sequences did what they are meant to: many changes, of the
  // recording too, and many undos and redos.
  EXPECT_GT(changes, 200);
  EXPECT_GT(recordingChanges, 30);
  EXPECT_GT(undos, 100);
  EXPECT_GT(redos, 30);
  // Every operation was undone or redone by its name at least once (a
  // Copy, which needs a block and a destination, is seen below).
  for (const char* name : {"Erase", "Delete", "Move", "Reverse", "Start mark"}) {
    EXPECT_GT(named[name], 0) << name;
  }
}

TEST_F(EditHistoryTest, ACopyIsUndoneAndRedoneByItsName) {
  uint32_t seed = 5;
  boot(randomBytes(4000, seed), 2000);
  host::EditHistory& history = keep();
  pass();
  // Block (1) and 2 Begin, its destination, each a position picked and
  // given to the mark; then Copy on block (1)'s panel.
  for (const Click& c :
       {Click{300, 200, 1}, Click{380, 290, 1}, Click{500, 200, 1}, Click{380, 320, 1},
        Click{600, 200, 1}, Click{560, 290, 1}, Click{kBlockPanel[0].box.left + 20, 45, 1}}) {
    click(c.x, c.y, c.buttons);
  }
  ASSERT_EQ(history.levels(), 5u);
  std::string name;
  ASSERT_TRUE(history.undo(&name));
  EXPECT_EQ(name, "Copy");
  ASSERT_TRUE(history.undo(&name));
  EXPECT_EQ(name, "2 Begin mark");
  ASSERT_TRUE(history.redo(&name));
  EXPECT_EQ(name, "2 Begin mark");
  ASSERT_TRUE(history.redo(&name));
  EXPECT_EQ(name, "Copy");
}

TEST_F(EditHistoryTest, AKeeperThatPutsNothingBackLeavesEveryPassAsItWas) {
  // The same clicks with and without a keeper: the same calls, in the same
  // order, and the same screen.
  const std::vector<Click> clicks = {{300, 200, 1}, {380, 290, 1}, {500, 200, 1}, {380, 320, 1},
                                     {220, 30, 1},  {60, 290, 1},  {630, 260, 1}, {250, 60, 1}};
  std::vector<std::string> logs[2];
  std::vector<uint8_t> screens[2];
  for (const bool keeps : {false, true}) {
    uint32_t seed = 7;
    boot(randomBytes(4000, seed));
    if (keeps) keep();
    for (const Click& c : clicks) click(c.x, c.y, c.buttons);
    logs[keeps] = m->callLog().take();
    screens[keeps] = screen();
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_TRUE(screens[0] == screens[1]);
  EXPECT_GT(kept->levels(), 3u);
}

TEST(EditHistoryLimit, TheOldestStatesGoWhenTheBytesPassTheLimit) {
  // Each recording is 1,000 bytes; marks-only states share their bytes.
  host::EditHistory history(5000);
  for (int i = 0; i < 20; ++i) {
    pc::EditorState s;
    s.recording = std::make_shared<const std::vector<uint8_t>>(1000, static_cast<uint8_t>(i));
    history.changed(s);
    s.marks[0] = 1;  // the same bytes, another mark: no more bytes
    history.changed(s);
  }
  EXPECT_EQ(history.levels(), 10u);  // five recordings, two states each
  EXPECT_EQ(history.undoable(), 9u);
  // Undo all the way back, then redo all the way forward.
  for (std::size_t i = 0; i < 9; ++i) ASSERT_TRUE(history.undo());
  EXPECT_FALSE(history.undo());
  const auto oldest = history.toRestore();
  ASSERT_TRUE(oldest);
  EXPECT_EQ(oldest->recording->front(), 15);
  EXPECT_EQ(oldest->marks[0], 0);
  EXPECT_TRUE(history.unsaved());  // the first recording told was 0s
  for (std::size_t i = 0; i < 9; ++i) ASSERT_TRUE(history.redo());
  EXPECT_FALSE(history.redo());
  EXPECT_EQ(history.toRestore()->recording->front(), 19);
}

TEST(EditHistoryUnsaved, OnlyTheRecordingCountsAndUndoingBackIsSaved) {
  host::EditHistory history;
  const auto bytes = [](uint8_t v) { return std::make_shared<const std::vector<uint8_t>>(10, v); };
  pc::EditorState s{bytes(1), {}};
  history.changed(s);
  EXPECT_FALSE(history.unsaved());
  s.marks[2] = 4;  // a mark is not saved in the file
  history.changed(s);
  EXPECT_FALSE(history.unsaved());
  s.recording = bytes(2);
  history.changed(s);
  EXPECT_TRUE(history.unsaved());
  s.recording = bytes(1);  // the same bytes again, held elsewhere
  history.changed(s);
  EXPECT_FALSE(history.unsaved());
  ASSERT_TRUE(history.undo());
  history.toRestore();
  EXPECT_TRUE(history.unsaved());
  history.saved(history.current()->recording);
  EXPECT_FALSE(history.unsaved());
  ASSERT_TRUE(history.redo());
  history.toRestore();
  EXPECT_TRUE(history.unsaved());
}

TEST(EditHistoryPutBack, ARecoveredStateIsPutBackUnsavedAndUndoable) {
  host::EditHistory history;
  const auto bytes = [](uint8_t v) { return std::make_shared<const std::vector<uint8_t>>(10, v); };
  history.putBack(pc::EditorState{bytes(9), {}});  // before the first state: nothing
  EXPECT_FALSE(history.toRestore());
  const pc::EditorState loaded{bytes(1), {}};
  const pc::EditorState recovered{bytes(2), {1, 2, 3, 4, 5, 6}};
  history.changed(loaded);
  history.putBack(recovered);
  const auto back = history.toRestore();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->recording, recovered.recording);
  EXPECT_EQ(back->marks, recovered.marks);
  EXPECT_TRUE(history.unsaved());
  EXPECT_EQ(history.current()->marks, recovered.marks);
  EXPECT_FALSE(history.redo());
  std::string name;
  ASSERT_TRUE(history.undo(&name));
  EXPECT_EQ(name, "Recover");
  EXPECT_EQ(history.toRestore()->recording, loaded.recording);
  EXPECT_FALSE(history.unsaved());
  ASSERT_TRUE(history.redo(&name));
  EXPECT_EQ(name, "Recover");
}

// The edit between two states, by what changed, as each of the program's
// operations changes it.
TEST(EditName, WhatChangedNamesTheEdit) {
  const auto bytes = [](std::vector<uint8_t> v) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(v));
  };
  const auto loaded = bytes({1, 2, 3, 4, 5, 6});
  const std::array<int32_t, 6> marks{0, 6, 2, 4, 0, 0};
  struct Case {
    const char* name;
    std::shared_ptr<const std::vector<uint8_t>> after;
    std::array<int32_t, 6> marksAfter;
  };
  const Case cases[] = {
      {"Erase", bytes({1, 2, 0xFF, 0xFF, 0xFF, 6}), marks},
      // Only the bytes that changed count: a block partly silent already.
      {"Erase", bytes({1, 2, 0xFF, 4, 0xFF, 6}), marks},
      {"Reverse", bytes({1, 2, 0xA0, 0x20, 0xC0, 6}), marks},
      {"Reverse", bytes({1, 2, 0xFF, 0x20, 0xFF, 6}), marks},
      {"Delete", bytes({1, 2, 6}), {0, 3, 0, 0, 0, 0}},
      {"Copy", bytes({1, 2, 3, 4, 5, 3, 4, 5, 6}), {0, 9, 2, 4, 5, 7}},
      {"Move", bytes({1, 5, 2, 3, 4, 6}), {0, 6, 0, 0, 2, 4}},
      {"Start mark", loaded, {3, 6, 2, 4, 0, 0}},
      {"2 End mark", bytes({1, 2, 3, 4, 5, 6}), {0, 6, 2, 4, 0, 5}},
      {"marks", loaded, {0, 6, 0, 0, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::editName({loaded, marks}, {c.after, c.marksAfter}), c.name);
  }
}

TEST(EditHistoryThreads, AnUndoReachesTheRunningProgram) {
  // The whole program on its own thread: an Erase, then an undo asked for
  // from this thread while the editor idles in its wait for the mouse, which
  // the port's wake ends.
  testing_support::TempDir dir;
  uint32_t seed = 99;
  const std::vector<uint8_t> recording = randomBytes(20000, seed);
  std::ofstream(dir.path() / "ZAR.VOI", std::ios::binary)
      .write(reinterpret_cast<const char*>(recording.data()),
             static_cast<std::streamsize>(recording.size()));
  host::EditHistory history;  // outlives the program, which may offer to it to the end
  pc::MachineConfig config;
  config.driveC = dir.str();
  host::Headless h(config);
  h.port().setStateKeeper(&history);
  h.start([] {
    Reset_Program();
    malvix::main();
  });
  ASSERT_TRUE(h.waitForKeyWait());
  h.key(13);
  const auto waitFor = [](auto done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  };
  ASSERT_TRUE(waitFor([&] { return history.started(); }));
  // Block (1) from byte 225 to 450 (12 samples a column): pick, give to
  // 1 Begin; pick, give to End; Erase.
  for (const Click& c :
       {Click{150, 200, 1}, Click{380, 290, 1}, Click{300, 200, 1}, Click{380, 320, 1}}) {
    h.click(c.x, c.y, c.buttons);
  }
  ASSERT_TRUE(waitFor([&] { return history.levels() == 3; }));
  h.click(220, 30);  // Erase
  ASSERT_TRUE(waitFor([&] { return history.unsaved(); }));
  const auto erased = *history.current()->recording;
  EXPECT_NE(erased, recording);
  ASSERT_TRUE(history.undo());
  h.port().wakeEditor();
  ASSERT_TRUE(waitFor([&] { return !history.unsaved(); }));
  EXPECT_EQ(*history.current()->recording, recording);
  h.terminate();
  EXPECT_TRUE(h.waitExit());
  h.port().setStateKeeper(nullptr);
}

}  // namespace
