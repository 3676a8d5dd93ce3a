// The processor and DOS as the program calls them: far and huge pointers,
// the register record and `intr`, the interrupt flag and port I/O.
#pragma once

#include <cstdint>

#include "platform/cpu.hpp"
#include "platform/memory.hpp"

namespace pc {

// Issues software interrupt `intno` with the registers of `preg`, and
// returns the registers and flags the interrupt left.
void intr(int intno, REGPACK* preg);
void disable();
void enable();
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

}  // namespace pc
