#include "work/mouse.hpp"

namespace malvix {

uint16_t MouseX;
uint16_t MouseY;
int16_t MouseExists;

namespace {

// Storage for the driver's state, saved at start and given back at the end.
FarPtr MouseContextBuf;

constexpr int kMouseInt = 0x33;
constexpr int16_t kNoMemory = 80;

// Whether anything answers INT 33h: on a machine without a mouse driver its
// vector is empty, and an interrupt through it would never come back.
bool Driver_Vector_Set() {
  REGPACK reg;
  reg.r_ax = 0x3533;  // DOS: get the vector of INT 33h into ES:BX
  intr(0x21, &reg);
  return reg.r_es != 0 || reg.r_bx != 0;
}

}  // namespace

int16_t MouseInit() {
  MouseExists = 0;
  if (!Driver_Vector_Set()) return 0;  // as a reset that no driver answered
  if (MouseContextSave() != 0) return kNoMemory;
  REGPACK reg;
  reg.r_ax = 0x0000;
  intr(kMouseInt, &reg);
  if (reg.r_ax == 0xFFFF) MouseExists = -1;
  return static_cast<int16_t>(reg.r_ax);
}

void MouseClose() {
  MouseContextRestore();
}

void MouseShow() {
  REGPACK reg;
  reg.r_ax = 0x0001;
  intr(kMouseInt, &reg);
}

void MouseHide() {
  REGPACK reg;
  reg.r_ax = 0x0002;
  intr(kMouseInt, &reg);
}

int16_t MouseContextSave() {
  REGPACK reg;
  reg.r_ax = 0x0015;
  intr(kMouseInt, &reg);
  MouseContextBuf = farmalloc(static_cast<uint32_t>(reg.r_bx));
  if (MouseContextBuf == FarPtr{}) return kNoMemory;
  // BX still holds the size, as the query returned it.
  reg.r_ax = 0x0016;
  reg.r_es = FP_SEG(MouseContextBuf);
  reg.r_dx = FP_OFF(MouseContextBuf);
  intr(kMouseInt, &reg);
  return 0;
}

void MouseContextRestore() {
  REGPACK reg;
  reg.r_ax = 0x0017;
  reg.r_es = FP_SEG(MouseContextBuf);
  reg.r_dx = FP_OFF(MouseContextBuf);
  intr(kMouseInt, &reg);
}

uint16_t MouseButtons() {
  REGPACK reg;
  reg.r_ax = 0x0003;
  intr(kMouseInt, &reg);
  MouseX = reg.r_cx;
  MouseY = reg.r_dx;
  return reg.r_bx;
}

void MouseWindow(int16_t Left, int16_t Top, int16_t Right, int16_t Bottom) {
  REGPACK reg;
  reg.r_ax = 0x0007;
  reg.r_cx = static_cast<uint16_t>((Left - 1) * 8);
  reg.r_dx = static_cast<uint16_t>((Right - 1) * 8);
  intr(kMouseInt, &reg);
  reg.r_ax = 0x0008;
  reg.r_cx = static_cast<uint16_t>((Top - 1) * 8 + 7);
  reg.r_dx = static_cast<uint16_t>((Bottom - 1) * 8 + 7);
  intr(kMouseInt, &reg);
}

void MouseGoto(int16_t x, int16_t y) {
  REGPACK reg;
  reg.r_ax = 0x0004;
  reg.r_cx = static_cast<uint16_t>((x - 1) * 8);
  reg.r_dx = static_cast<uint16_t>((y - 1) * 8);
  intr(kMouseInt, &reg);
}

void Reset_Mouse() {
  MouseX = 0;
  MouseY = 0;
  MouseExists = 0;
  MouseContextBuf = FarPtr{};
}

}  // namespace malvix
