// A machine in graphics mode with the mouse, a voice buffer holding a
// recording, and the editor's screen built: the editor's passes run on the
// test's own thread, under the test clock, with the clicks a test gives it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "malvix/editor/editor.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "tests/program_setup.hpp"
#include "work/mouse.hpp"

namespace testing_support {

struct EditorFixture : ::testing::Test {
  std::unique_ptr<pc::Machine> m;
  malvix::Edit_State e{};

  // `bytes` of recording in a buffer of `bytes` + `room` bytes.
  void boot(const std::vector<uint8_t>& bytes, int32_t room = 1000) {
    using namespace malvix;
    m.reset();
    m = startProgram(bytes, room);
    m->input().useTestClock();
    Edit_Start(e);
    m->callLog().enable(true);
    m->callLog().take();
  }

  // One pass with the buttons pressed at (x, y), and the pass after the
  // release. Returns whether the first pass quit.
  bool click(int x, int y, uint16_t buttons = 1) {
    m->input().pushPointer({x, y, buttons});
    const bool quit = malvix::Edit_Pass(e);
    lastFlags = flags();
    m->input().pushPointer({x, y, 0});
    malvix::Edit_Pass(e);
    return quit;
  }
  // One pass with the buttons as they are (held, or none).
  bool pass() { return malvix::Edit_Pass(e); }
  void press(int x, int y, uint16_t buttons = 1) { m->input().pushPointer({x, y, buttons}); }

  // The flags as the last pass left them: M, B, W, V for Mark, Block, Wave
  // and Win, '-' for a flag down.
  std::string flags() const {
    std::string s;
    s += e.Mark_Changed ? 'M' : '-';
    s += e.Block_Changed ? 'B' : '-';
    s += e.Wave_Changed ? 'W' : '-';
    s += e.Win_Changed ? 'V' : '-';
    return s;
  }
  std::string lastFlags;

  // Which routines the pass redrew, in order: "marks panel", "marks",
  // "blocks", "wave".
  std::vector<std::string> redrawn() {
    std::vector<std::string> out;
    const auto log = m->callLog().take();
    for (std::size_t i = 0; i < log.size(); ++i) {
      const std::string& c = log[i];
      if (c == "bar(22,254,617,267)") {
        out.push_back("wave");
      } else if (c == "fillellipse(120,290,9,9)") {
        out.push_back("mark panel");
      } else if (c == "bar(0,101,80,191)" && (out.empty() || out.back() != "wave")) {
        out.push_back("marks");
      } else if (c.rfind("setlinestyle(0,0,1)", 0) == 0 && i + 1 < log.size() &&
                 log[i + 1] == "settextjustify(0,0)") {
        out.push_back("blocks");
      }
    }
    return out;
  }
};

}  // namespace testing_support
