// The processor and DOS calls of the program, forwarded to the machine.
#include "platform/api/dos.hpp"

#include "platform/machine.hpp"

namespace pc {

void intr(int intno, REGPACK* preg) {
  machine().cpu().intr(static_cast<uint8_t>(intno), *preg);
}
void disable() {
  machine().cpu().disable();
}
void enable() {
  machine().cpu().enable();
}
uint8_t inportb(uint16_t port) {
  return machine().cpu().inportb(port);
}
void outportb(uint16_t port, uint8_t value) {
  // The speaker's and the interrupt controller's ports are written at
  // every tick and every edge; the log keeps the rest.
  if (port != 0x61 && port != 0x20)
    machine().callLog().call("outportb", CallLog::Hex{port}, CallLog::Hex{value});
  machine().cpu().outportb(port, value);
}
uint16_t _SP() {
  return machine().cpu().stackPointer();
}
uint16_t push_sp_pop() {
  const uint16_t sp = machine().cpu().pushPopStackPointer();
  // The test programs use to tell an 8086, which lacks what they need.
  if (sp != machine().cpu().stackPointer()) {
    machine().failureNotes().note({FailureKind::kOldProcessor,
                                   {},
                                   "the processor is an 8086; the speaker player needs an 80286"});
  }
  return sp;
}
uint16_t getflags() {
  return machine().cpu().flags();
}
void setflags(uint16_t flags) {
  machine().cpu().setFlags(flags);
}
FarPtr interrupt_address(void (*routine)(REGPACK&)) {
  return machine().cpu().addressOf(routine);
}
void jump_far(FarPtr address) {
  REGPACK r;
  machine().cpu().call(address, r);
}
void delay(unsigned milliseconds) {
  machine().clock().delay(milliseconds);
}
void idle() {
  machine().clock().idle();
}

}  // namespace pc
