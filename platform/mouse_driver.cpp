#include "platform/mouse_driver.hpp"

#include <algorithm>
#include <iterator>

#include "platform/dos.hpp"
#include "platform/pacing.hpp"

namespace pc {

namespace {

// The driver's arrow: B outline, W body, '.' transparent.
constexpr const char* kArrow[] = {
    "B..........", "BB.........", "BWB........", "BWWB.......", "BWWWB......", "BWWWWB.....",
    "BWWWWWB....", "BWWWWWWB...", "BWWWWWWWB..", "BWWWWWWWWB.", "BWWWWWBBBBB", "BWWBWWB....",
    "BWB.BWWB...", "BB..BWWB...", "B....BWWB..", ".....BWWB..", "......BB...",
};

}  // namespace

MouseDriver::MouseDriver(Cpu& cpu, Memory& memory, Input& input, Dos& dos,
                         PictureNotifier& notifier, CallLog& callLog)
    : cpu_(cpu),
      memory_(memory),
      input_(input),
      dos_(dos),
      notifier_(notifier),
      callLog_(callLog) {}

void MouseDriver::install() {
  cpu_.setVector(0x33,
                 cpu_.registerRoutine("mouse driver", [this](REGPACK& r) { interrupt33(r); }));
}

PointerSnapshot MouseDriver::pointer() const {
  std::lock_guard guard(lock_);
  return PointerSnapshot{state_.visibility == 0, state_.x, state_.y};
}

MouseState MouseDriver::state() const {
  std::lock_guard guard(lock_);
  return state_;
}

void MouseDriver::drawPointer(uint32_t* screen, VideoMode mode, const PointerSnapshot& p) {
  if (!p.visible) return;
  if (mode == VideoMode::kText) {
    // In text modes the pointer is the cell under it, its colours inverted.
    int column = 0, row = 0;
    pointerCell(p, column, row);
    for (int y = 0; y < Video::kCellHeight; ++y) {
      uint32_t* px =
          screen + (row * Video::kCellHeight + y) * Video::kWidth + column * Video::kCellWidth;
      for (int x = 0; x < Video::kCellWidth; ++x) px[x] ^= 0xFFFFFF;
    }
    return;
  }
  for (int row = 0; row < static_cast<int>(std::size(kArrow)); ++row) {
    for (int col = 0; kArrow[row][col] != '\0'; ++col) {
      const char c = kArrow[row][col];
      const int x = p.x + col;
      const int y = p.y + row;
      if (c == '.' || x >= Video::kWidth || y >= Video::kHeight) continue;
      screen[y * Video::kWidth + x] = c == 'B' ? 0x000000 : 0xFFFFFF;
    }
  }
}

void MouseDriver::pointerCell(const PointerSnapshot& p, int& column, int& row) {
  column = std::clamp(p.x / Video::kCellWidth, 0, Video::kColumns - 1);
  row = std::clamp(p.y / (kTextModeLines / Video::kRows), 0, Video::kRows - 1);
}

uint16_t MouseDriver::buttons() const {
  std::lock_guard guard(lock_);
  return buttons_;
}

void MouseDriver::clamp() {
  state_.x = std::clamp(state_.x, state_.minX, state_.maxX);
  state_.y = std::clamp(state_.y, state_.minY, state_.maxY);
}

void MouseDriver::apply(const PointerEvent& e) {
  std::lock_guard guard(lock_);
  state_.x = static_cast<int16_t>(std::clamp(e.x, 0, Video::kWidth - 1));
  // The host reports positions on the 640 x 350 screen; text modes count
  // 200 lines of driver coordinates.
  state_.y =
      static_cast<int16_t>(std::clamp(e.y, 0, Video::kHeight - 1) * screenHeight_ / Video::kHeight);
  clamp();
  buttons_ = e.buttons & 0x07;
  notifier_.changed();
}

void MouseDriver::readButtons(REGPACK& r) {
  std::optional<PointerEvent> event = input_.nextPointer();
  if (event) apply(*event);
  if (!event && buttons_ == 0) {
    // Idle: wait for the pointer to move or a button to go down, or for
    // the host to want a pass (Input::wakeIdleWait); the host presents the
    // screen by itself.
    if ((event = input_.waitPointer(input_.now() + kIdlePoll, true))) apply(*event);
  } else if (buttons_ != 0 && buttons_ == lastReported_) {
    // Held since the last poll: answer again on the repeat schedule, or at
    // once when the buttons change; moving does not hurry it.
    while (const auto e = input_.waitPointer(repeatDeadline_)) {
      apply(*e);
      if (buttons_ != lastReported_) break;
    }
    if (buttons_ == lastReported_) repeatDeadline_ = input_.now() + kRepeatInterval;
  }
  dos_.checkBreak();
  if (buttons_ != 0 && buttons_ != lastReported_)
    repeatDeadline_ = input_.now() + kFirstRepeatDelay;
  lastReported_ = buttons_;
  std::lock_guard guard(lock_);
  r.r_bx = buttons_;
  r.r_cx = static_cast<uint16_t>(state_.x);
  r.r_dx = static_cast<uint16_t>(state_.y);
}

void MouseDriver::save(FarPtr to) const {
  std::lock_guard guard(lock_);
  const uint32_t at = linearAddress(to);
  memory_.fill(at, kStateSize, 0);
  const int16_t words[] = {static_cast<int16_t>(kStateSignature),
                           state_.visibility,
                           state_.x,
                           state_.y,
                           state_.minX,
                           state_.maxX,
                           state_.minY,
                           state_.maxY};
  for (std::size_t i = 0; i < std::size(words); ++i) {
    memory_.writeWord(at + static_cast<uint32_t>(2 * i), static_cast<uint16_t>(words[i]));
  }
}

void MouseDriver::restore(FarPtr from) {
  std::lock_guard guard(lock_);
  const uint32_t at = linearAddress(from);
  auto word = [&](int i) {
    return static_cast<int16_t>(memory_.readWord(at + 2u * static_cast<uint32_t>(i)));
  };
  // Storage that never held a saved state leaves the driver as it is.
  if (static_cast<uint16_t>(word(0)) != kStateSignature) return;
  state_.visibility = std::min<int16_t>(word(1), 0);
  state_.x = word(2);
  state_.y = word(3);
  state_.minX = word(4);
  state_.maxX = word(5);
  state_.minY = word(6);
  state_.maxY = word(7);
  clamp();
}

// Function 0000h, reset: the pointer hidden and centred, its limits the
// whole screen; the driver is there, with three buttons.
void MouseDriver::reset(REGPACK& r) {
  std::lock_guard guard(lock_);
  state_ = MouseState{};
  state_.maxY = static_cast<int16_t>(screenHeight_ - 1);
  state_.y = static_cast<int16_t>(screenHeight_ / 2);
  r.r_ax = 0xFFFF;
  r.r_bx = 3;
}

// Function 0001h: the visibility counter up, to 0 at most.
void MouseDriver::show(REGPACK& /*r*/) {
  callLog_.event("MouseShow");
  std::lock_guard guard(lock_);
  if (state_.visibility < 0) ++state_.visibility;
}

// Function 0002h: the visibility counter down.
void MouseDriver::hide(REGPACK& /*r*/) {
  callLog_.event("MouseHide");
  std::lock_guard guard(lock_);
  --state_.visibility;
}

// Function 0004h: the pointer to CX, DX, within the limits.
void MouseDriver::movePointer(REGPACK& r) {
  std::lock_guard guard(lock_);
  state_.x = static_cast<int16_t>(r.r_cx);
  state_.y = static_cast<int16_t>(r.r_dx);
  clamp();
}

// Functions 0007h and 0008h: the horizontal or vertical limits CX to DX,
// in either order.
void MouseDriver::setLimits(REGPACK& r, bool horizontal) {
  std::lock_guard guard(lock_);
  auto lo = static_cast<int16_t>(r.r_cx);
  auto hi = static_cast<int16_t>(r.r_dx);
  if (lo > hi) std::swap(lo, hi);
  (horizontal ? state_.minX : state_.minY) = lo;
  (horizontal ? state_.maxX : state_.maxY) = hi;
  clamp();
}

void MouseDriver::setHorizontalLimits(REGPACK& r) {
  setLimits(r, true);
}

void MouseDriver::setVerticalLimits(REGPACK& r) {
  setLimits(r, false);
}

// Function 0015h: the storage the state takes, in BX.
void MouseDriver::stateSize(REGPACK& r) {
  r.r_bx = kStateSize;
}

// Functions 0016h and 0017h: the state saved to or restored from ES:DX.
void MouseDriver::saveState(REGPACK& r) {
  save(FarPtr{r.r_dx, r.r_es});
}

void MouseDriver::restoreState(REGPACK& r) {
  restore(FarPtr{r.r_dx, r.r_es});
}

// One of INT 33h's functions this driver has: its number in AX, what
// answers it, and whether it may show, hide or move the pointer.
struct MouseDriver::Function {
  uint16_t number;
  void (MouseDriver::*answer)(REGPACK&);
  bool changesPointer;
};

const MouseDriver::Function* MouseDriver::function(uint16_t number) {
  static constexpr Function kFunctions[] = {
      {0x0000, &MouseDriver::reset, true},
      {0x0001, &MouseDriver::show, true},
      {0x0002, &MouseDriver::hide, true},
      {0x0003, &MouseDriver::readButtons, false},
      {0x0004, &MouseDriver::movePointer, true},
      {0x0007, &MouseDriver::setHorizontalLimits, true},
      {0x0008, &MouseDriver::setVerticalLimits, true},
      {0x0015, &MouseDriver::stateSize, false},
      {0x0016, &MouseDriver::saveState, false},
      {0x0017, &MouseDriver::restoreState, true},
  };
  const auto* found = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                                   [number](const Function& f) { return f.number == number; });
  return found != std::end(kFunctions) ? found : nullptr;
}

void MouseDriver::interrupt33(REGPACK& r) {
  // Functions this driver does not have leave the registers alone.
  const Function* f = function(r.r_ax);
  if (f != nullptr) (this->*(f->answer))(r);
  // Anything but a read may have shown, hidden or moved the pointer.
  if (f == nullptr || f->changesPointer) notifier_.changed();
}

}  // namespace pc
