// The mouse wrapper: a thin layer over the resident mouse driver (INT 33h).
#pragma once

#include <cstdint>

#include "platform/api/pc.hpp"

namespace malvix {

// Pointer position at the last MouseButtons call, in screen pixels.
extern uint16_t MouseX;
extern uint16_t MouseY;
// -1 once a driver answered the reset, 0 otherwise.
extern int16_t MouseExists;

int16_t MouseInit();
void MouseClose();
void MouseShow();
void MouseHide();
int16_t MouseContextSave();
void MouseContextRestore();
uint16_t MouseButtons();
void MouseWindow(int16_t Left, int16_t Top, int16_t Right, int16_t Bottom);
void MouseGoto(int16_t x, int16_t y);

// The module's globals as at program load.
void Reset_Mouse();

}  // namespace malvix
