// The resident mouse driver behind INT 33h: its state (visibility counter,
// position, limits, buttons), the functions the program uses, the state
// save and restore, and the arrow pointer drawn over the screen while the
// counter says visible.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/call_log.hpp"
#include "platform/cpu.hpp"
#include "platform/input.hpp"
#include "platform/picture_notifier.hpp"
#include "platform/video.hpp"

namespace pc {

class Dos;

struct MouseState {
  int16_t visibility = -1;  // the pointer shows while this is 0
  int16_t x = 320;
  int16_t y = 100;
  int16_t minX = 0;
  int16_t maxX = Video::kWidth - 1;
  int16_t minY = 0;
  int16_t maxY = 199;  // the text modes' 200 lines
};

// Where the host should draw the pointer, if anywhere.
struct PointerSnapshot {
  bool visible = false;
  int x = 0;
  int y = 0;
};

class MouseDriver {
 public:
  // Bytes of storage function 15h asks for to save the state.
  static constexpr uint16_t kStateSize = 64;
  static constexpr uint16_t kStateSignature = 0x4D56;  // "VM"

  // Lines of driver coordinates in the text modes; in graphics modes they
  // are the screen's.
  static constexpr int16_t kTextModeLines = 200;

  MouseDriver(Cpu& cpu, Memory& memory, Input& input, Dos& dos, PictureNotifier& notifier,
              CallLog& callLog);

  // Hooks INT 33h. Without a driver the vector stays empty.
  void install();

  // Screen height in driver coordinates for the current video mode, so that
  // a reset covers the whole screen.
  void setScreenHeight(int16_t height) { screenHeight_ = height; }

  PointerSnapshot pointer() const;
  // Draws the pointer `p`, when it shows, over a rendered screen of
  // Video::kWidth x Video::kHeight pixels of 0x00RRGGBB: the arrow in
  // graphics mode, the cell under it inverted in text mode.
  static void drawPointer(uint32_t* screen, VideoMode mode, const PointerSnapshot& p);
  // In text mode, the cell the pointer `p` covers.
  static void pointerCell(const PointerSnapshot& p, int& column, int& row);
  MouseState state() const;
  uint16_t buttons() const;

 private:
  // INT 33h: the function in AX looked up in the driver's table.
  struct Function;
  void interrupt33(REGPACK& r);
  static const Function* function(uint16_t number);
  void reset(REGPACK& r);
  void show(REGPACK& r);
  void hide(REGPACK& r);
  void readButtons(REGPACK& r);
  void movePointer(REGPACK& r);
  void setLimits(REGPACK& r, bool horizontal);
  void setHorizontalLimits(REGPACK& r);
  void setVerticalLimits(REGPACK& r);
  void stateSize(REGPACK& r);
  void saveState(REGPACK& r);
  void restoreState(REGPACK& r);
  void apply(const PointerEvent& e);
  void clamp();
  void save(FarPtr to) const;
  void restore(FarPtr from);

  Cpu& cpu_;
  Memory& memory_;
  Input& input_;
  Dos& dos_;
  PictureNotifier& notifier_;
  CallLog& callLog_;
  mutable std::mutex lock_;  // the host reads the pointer while the program changes it
  MouseState state_;
  uint16_t buttons_ = 0;
  uint16_t lastReported_ = 0;
  int16_t screenHeight_ = kTextModeLines;
  Input::Clock::time_point repeatDeadline_{};
};

}  // namespace pc
