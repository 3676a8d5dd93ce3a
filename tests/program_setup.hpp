// A fresh machine with the program's start-up done by hand: graphics with
// the linked-in driver and fonts, the mouse found, and a voice buffer that
// holds `bytes` with `room` bytes to spare (their old content 0xEE). What
// init and the loading do, without the title screen and the voice file.
#pragma once

#include <memory>
#include <vector>

#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "work/mouse.hpp"

namespace testing_support {

// On the current machine: the program's state reset, graphics with the
// linked-in driver and fonts on the graphics screen, and the mouse found.
inline void startGraphicsAndMouse() {
  using namespace malvix;
  Reset_Program();
  int16_t driver = DETECT, mode = 0;
  registerfarbgidriver(EGAVGA_driver_far);
  registerfarbgifont(small_font_far);
  registerfarbgifont(triplex_font_far);
  initgraph(&driver, &mode, "");
  setgraphmode(1);
  MouseInit();
}

inline std::unique_ptr<pc::Machine> startProgram(const std::vector<uint8_t>& bytes, int32_t room) {
  using namespace malvix;
  pc::MachineConfig c;
  c.err = [](std::string_view) {};
  auto m = std::make_unique<pc::Machine>(c);
  startGraphicsAndMouse();
  Play_Len = static_cast<int32_t>(bytes.size());
  Buf_Len = Play_Len + room;
  Buf = HugePtr(farmalloc(static_cast<uint32_t>(Buf_Len)));
  for (int32_t i = 0; i < Play_Len; ++i) Buf[i] = bytes[static_cast<std::size_t>(i)];
  for (int32_t i = Play_Len; i < Buf_Len; ++i) Buf[i] = 0xEE;
  return m;
}

}  // namespace testing_support
