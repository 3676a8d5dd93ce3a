// The processor and DOS as the program calls them: the register record and
// `intr`, the interrupt flag and port I/O.
#pragma once

#include <cstdint>

#include "platform/api/far_ptr.hpp"
#include "platform/api/regpack.hpp"

namespace pc {

// Issues software interrupt `intno` with the registers of `preg`, and
// returns the registers and flags the interrupt left.
void intr(int intno, REGPACK* preg);
void disable();
void enable();
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);
// The stack pointer, and what PUSH SP followed by POP leaves: they differ
// on processors older than the 80286.
uint16_t _SP();
uint16_t push_sp_pop();
// The flags word (of which the program uses the interrupt flag), and
// setting it back: what PUSHF and POPF do.
uint16_t getflags();
void setflags(uint16_t flags);
// The far address of one of the program's interrupt routines, to put into a
// vector; the same routine always has the same address.
FarPtr interrupt_address(void (*routine)(REGPACK&));
// A far jump to the interrupt routine at `address`, as a handler passes an
// interrupt on to the one it replaced.
void jump_far(FarPtr address);
// Waits `milliseconds` of the machine's time.
void delay(unsigned milliseconds);
// Inside a loop that waits for an interrupt handler to do something: lets
// virtual time go on.
void idle();

}  // namespace pc
