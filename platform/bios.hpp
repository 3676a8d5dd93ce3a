// The BIOS's own timer interrupt handler (INT 8): it counts the ticks of the
// time of day in the BIOS data area, calls the user tick hook INT 1Ch and
// acknowledges the interrupt controller.
#pragma once

#include <cstdint>

#include "platform/cpu.hpp"

namespace pc {

inline constexpr uint32_t kBiosTickCount = 0x46C;     // 0040:006C, a doubleword
inline constexpr uint32_t kBiosMidnightFlag = 0x470;  // 0040:0070
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

class Bios {
 public:
  explicit Bios(Cpu& cpu, Memory& memory) : cpu_(cpu), memory_(memory) {}
  // Points INT 8 at the BIOS's handler.
  void install();
  uint32_t tickCount() const;

 private:
  void timerTick();
  Cpu& cpu_;
  Memory& memory_;
};

}  // namespace pc
