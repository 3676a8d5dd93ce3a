/*
 * Models the interrupt flag as ownership of the CPU lock. Outside a handler, disabling interrupts
 * takes the lock and enabling releases it, so a hardware interrupt, whose caller holds that lock,
 * waits. Inside a handler a thread-local flag stands in. Routines get pseudo far addresses 16
 * bytes apart in the ROM segment, and intr reads a vector and call runs the routine found there.
 * Port accesses go to the handlers that claimed them.
 */
#include "platform/cpu.hpp"

#include <cstdio>

namespace pc {

namespace {
// The interrupt context of the thread that runs a hardware interrupt.
thread_local int interruptDepth = 0;
// Thread-local, so a handler running on another thread keeps its own flag without touching the
// foreground's interruptsEnabled_.
thread_local bool handlerInterruptFlag = false;
}  // namespace

Cpu::Cpu(Memory& memory, Model model) : memory_(memory), model_(model) {}

bool Cpu::interruptsEnabled() const {
  return interruptDepth > 0 ? handlerInterruptFlag : interruptsEnabled_;
}

void Cpu::hardwareInterrupt(uint8_t n) {
  // The outer flag is saved so that nesting restores it. The handler starts with interrupts
  // disabled, as on entry to a real interrupt.
  const bool savedFlag = handlerInterruptFlag;
  ++interruptDepth;
  handlerInterruptFlag = false;
  REGPACK r;
  try {
    intr(n, r);
  } catch (...) {
    --interruptDepth;
    handlerInterruptFlag = savedFlag;
    throw;
  }
  --interruptDepth;
  handlerInterruptFlag = savedFlag;
}

void Cpu::disable() {
  if (interruptDepth > 0) {
    handlerInterruptFlag = false;
    return;
  }
  // Disabling twice must not lock twice, because std::mutex is not recursive.
  if (!interruptsEnabled_) return;
  lock_.lock();
  interruptsEnabled_ = false;
}

void Cpu::enable() {
  if (interruptDepth > 0) {
    handlerInterruptFlag = true;  // no tick is delivered while a handler runs
    return;
  }
  // Enabling while already enabled must not unlock a mutex this thread does not hold.
  if (interruptsEnabled_) return;
  interruptsEnabled_ = true;
  lock_.unlock();
}

void Cpu::programEnded() {
  // Inside a handler nothing is released, because the lock belongs to the interrupt's caller.
  if (interruptDepth == 0) enable();
}

void Cpu::setFlags(uint16_t flags) {
  if (flags & kInterruptFlag) {
    enable();
  } else {
    disable();
  }
}

FarPtr Cpu::vector(uint8_t n) const {
  return memory_.readFarPtr(uint32_t{n} * 4);
}

void Cpu::setVector(uint8_t n, FarPtr handler) {
  memory_.writeFarPtr(uint32_t{n} * 4, handler);
}

FarPtr Cpu::registerRoutine(std::string name, InterruptRoutine routine) {
  std::lock_guard guard(routinesLock_);
  routines_.push_back(Routine{std::move(name), std::move(routine)});
  // Routine k sits at 0x1000 + 16k, so the third one registered (k=2) gets F000:1020.
  return FarPtr{static_cast<uint16_t>(kFirstRoutineOffset + (routines_.size() - 1) * 16),
                kRomSegment};
}

FarPtr Cpu::addressOf(void (*routine)(REGPACK&)) {
  std::unique_lock guard(routinesLock_);
  for (const auto& [fn, address] : functionAddresses_) {
    if (fn == routine) return address;
  }
  // Released because registerRoutine takes routinesLock_ itself.
  guard.unlock();
  const FarPtr address = registerRoutine("program routine", routine);
  guard.lock();
  functionAddresses_.emplace_back(routine, address);
  return address;
}

bool Cpu::isRoutine(FarPtr address) const {
  std::lock_guard guard(routinesLock_);
  return isRoutineLocked(address);
}

bool Cpu::isRoutineLocked(FarPtr address) const {
  if (address.seg != kRomSegment || address.off < kFirstRoutineOffset) return false;
  // Only offsets on a 16-byte step within the registered count are routines: F000:1008 is not one,
  // and neither is anything below 0x1000.
  const uint32_t index = (address.off - kFirstRoutineOffset) / 16u;
  return (address.off - kFirstRoutineOffset) % 16u == 0 && index < routines_.size();
}

std::string Cpu::routineName(FarPtr address) const {
  std::lock_guard guard(routinesLock_);
  if (!isRoutineLocked(address)) return {};
  return routines_[(address.off - kFirstRoutineOffset) / 16u].name;
}

void Cpu::call(FarPtr address, REGPACK& regs) {
  const InterruptRoutine* body = nullptr;
  {
    std::lock_guard guard(routinesLock_);
    if (isRoutineLocked(address)) body = &routines_[(address.off - kFirstRoutineOffset) / 16u].body;
  }
  if (body == nullptr) {
    char what[96];
    std::snprintf(what, sizeof what, "execution reached %04X:%04X, where there is no code",
                  address.seg, address.off);
    throw MachineFault(what);
  }
  // Run unlocked: a routine may register further routines while it runs.
  (*body)(regs);
}

void Cpu::intr(uint8_t n, REGPACK& regs) {
  const FarPtr handler = vector(n);
  // A zero vector faults instead of calling into nothing.
  if (handler == FarPtr{}) {
    char what[80];
    std::snprintf(what, sizeof what, "INT %02Xh through an empty interrupt vector", n);
    throw MachineFault(what);
  }
  call(handler, regs);
}

void Cpu::claimPort(uint16_t port, PortRead read, PortWrite write) {
  ports_.push_back(Port{port, std::move(read), std::move(write)});
}

uint8_t Cpu::inportb(uint16_t port) {
  for (auto& p : ports_) {
    if (p.number == port && p.read) return p.read();
  }
  return 0xFF;  // an unconnected port reads as all ones
}

void Cpu::outportb(uint16_t port, uint8_t value) {
  // Every claim with a write handler sees the value, whereas inportb returns the byte of the first
  // matching reader.
  for (auto& p : ports_) {
    if (p.number == port && p.write) p.write(value);
  }
}

}  // namespace pc
