// The processor as the program can observe it: the interrupt flag, port
// I/O, the interrupt vector table at 0000:0000 and software interrupts.
// Routines of the virtual PC and of the program that are entered through a
// vector get pseudo far addresses in a ROM segment, so that vectors can be
// read, stored, set and chained exactly as a real program does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/api/far_ptr.hpp"
#include "platform/api/regpack.hpp"
#include "platform/memory.hpp"

namespace pc {

inline constexpr uint16_t kCarryFlag = 0x0001;
inline constexpr uint16_t kInterruptFlag = 0x0200;

// The virtual PC stopped: the program did something a real machine would
// not survive (a jump through an empty vector, say).
class MachineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using InterruptRoutine = std::function<void(REGPACK&)>;

class Cpu {
 public:
  static constexpr uint16_t kRomSegment = 0xF000;
  static constexpr uint16_t kFirstRoutineOffset = 0x1000;

  // The 8086 and 8088 push the stack pointer as it is after the push; the
  // 80286 and later push it as it was before.
  enum class Model { k8086, k80286 };

  explicit Cpu(Memory& memory, Model model = Model::k80286);
  Model model() const { return model_; }
  // The stack pointer, and what PUSH SP followed by POP gives on this
  // processor: how a program tells an 8086 from an 80286.
  uint16_t stackPointer() const { return kStackPointer; }
  uint16_t pushPopStackPointer() const {
    return model_ == Model::k8086 ? static_cast<uint16_t>(kStackPointer - 2) : kStackPointer;
  }

  // Interrupt flag. While it is clear the foreground holds the CPU lock, so
  // a hardware interrupt waits exactly as it waits for interrupts to be
  // enabled on the real processor. Inside an interrupt handler, which runs
  // with the lock held for it, the flag is the handler's own.
  void disable();
  void enable();
  bool interruptsEnabled() const;
  uint16_t flags() const { return interruptsEnabled() ? kInterruptFlag : 0; }
  // Restores the interrupt flag from a saved flags word.
  void setFlags(uint16_t flags);
  // The lock a hardware interrupt takes to run its handler.
  std::mutex& lock() { return lock_; }
  // The program has ended on the calling thread, whatever way it left:
  // interrupts are enabled again, so that the CPU lock it may still hold
  // with them disabled is let go and time can go on.
  void programEnded();

  // Interrupt vector table.
  FarPtr vector(uint8_t n) const;
  void setVector(uint8_t n, FarPtr handler);

  // A routine reachable through a far address in the ROM segment.
  FarPtr registerRoutine(std::string name, InterruptRoutine routine);
  bool isRoutine(FarPtr address) const;
  // The address of a routine given as a plain function, registered the
  // first time it is asked for.
  FarPtr addressOf(void (*routine)(REGPACK&));
  std::string routineName(FarPtr address) const;
  // Enters the routine at `address` as an interrupt does.
  void call(FarPtr address, REGPACK& regs);

  // Software interrupt through the vector table.
  void intr(uint8_t n, REGPACK& regs);
  // A hardware interrupt: the handler at vector `n` runs with interrupts
  // disabled. The caller holds the CPU lock.
  void hardwareInterrupt(uint8_t n);

  // Port I/O, dispatched to the devices that claimed the ports.
  using PortRead = std::function<uint8_t()>;
  using PortWrite = std::function<void(uint8_t)>;
  void claimPort(uint16_t port, PortRead read, PortWrite write);
  uint8_t inportb(uint16_t port);
  void outportb(uint16_t port, uint8_t value);

 private:
  struct Routine {
    std::string name;
    InterruptRoutine body;
  };
  struct Port {
    uint16_t number;
    PortRead read;
    PortWrite write;
  };

  static constexpr uint16_t kStackPointer = 0xFF80;

  // isRoutine with routinesLock_ held.
  bool isRoutineLocked(FarPtr address) const;

  Memory& memory_;
  Model model_;
  std::mutex lock_;
  bool interruptsEnabled_ = true;
  // The routines are looked up by the timer's thread while the program may
  // register more. A routine once registered stays where it is (a deque
  // grows at its end without moving its elements), so one found under the
  // lock can be run after it is let go.
  mutable std::mutex routinesLock_;
  std::deque<Routine> routines_;
  std::vector<std::pair<void (*)(REGPACK&), FarPtr>> functionAddresses_;
  std::vector<Port> ports_;
};

}  // namespace pc
