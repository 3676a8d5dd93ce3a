// The runtime and processor calls of the program, forwarded to the machine.
#include <cstdio>

#include "platform/api/alloc.hpp"
#include "platform/api/dos.hpp"
#include "platform/api/io.hpp"
#include "platform/api/stdlib.hpp"
#include "platform/machine.hpp"

namespace pc {

// Only the low eight bits of `intno` choose the interrupt; `*preg` is passed on by reference, so
// the record holds the registers and flags the interrupt left.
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
  // Logs only when the machine's call log is enabled, and never ports 0x61 and 0x20. For example,
  // outportb(0x43, 0x36) logs "outportb(0x43,0x36)"; snprintf cuts anything longer than the
  // 40-byte buffer.
  if (machine().callLogEnabled() && port != 0x61 && port != 0x20) {
    char entry[40];
    std::snprintf(entry, sizeof entry, "outportb(0x%02X,0x%02X)", port, value);
    machine().logCall(entry);
  }
  machine().cpu().outportb(port, value);
}
uint16_t _SP() {
  return machine().cpu().stackPointer();
}
uint16_t push_sp_pop() {
  return machine().cpu().pushPopStackPointer();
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
  // The routine gets a default register record, and whatever it leaves there is dropped.
  machine().cpu().call(address, r);
}
void delay(unsigned milliseconds) {
  machine().clock().delay(milliseconds);
}
void idle() {
  machine().clock().idle();
}

FarPtr farmalloc(uint32_t nbytes) {
  return machine().heap().allocate(nbytes);
}
void farfree(FarPtr block) {
  machine().heap().release(block);
}
uint32_t farcoreleft() {
  // This is the largest single block, not the sum of all free memory.
  return machine().heap().largestFree();
}

int16_t _open(const char* path, int oflags) {
  // An access of 0 or 1 (the runtime's O_RDONLY) reads; the write and
  // read-write bits are refused, since nothing is ever written.
  if (oflags & 0x0006) return -1;
  // Every file is opened with access 0, whatever read bits `oflags` carried.
  const int h = machine().dos().open(path, 0);
  // Any negative result from DOS becomes -1, so callers test only for -1.
  return static_cast<int16_t>(h < 0 ? -1 : h);
}

int32_t lseek(int16_t handle, int32_t offset, int fromwhere) {
  // `fromwhere` is narrowed to a byte. A negative 64-bit position becomes -1; any other position
  // is cut to 32 bits.
  const int64_t pos = machine().dos().seek(handle, static_cast<uint8_t>(fromwhere), offset);
  return pos < 0 ? -1 : static_cast<int32_t>(pos);
}

int32_t tell(int16_t handle) {
  // A move of 0 from the current position reports where the file stands without moving it.
  return lseek(handle, 0, SEEK_CUR);
}

int16_t _close(int16_t handle) {
  // The machine's bool result becomes the runtime's 0 for success and -1 for failure.
  return machine().dos().close(handle) ? 0 : -1;
}

void exit(int status) {
  machine().runtime().exit(status);
}
int atexit(void (*func)()) {
  return machine().runtime().atexit(func);
}
void abort() {
  machine().runtime().abort();
}
void (*set_abort_handler(void (*func)()))() {
  // Returns whatever the runtime's setAbortHandler returns for `func`.
  return machine().runtime().setAbortHandler(func);
}

}  // namespace pc
