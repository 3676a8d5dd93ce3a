/*
 * Installs the BIOS timer interrupt: each INT 8 increments the doubleword tick count in the BIOS
 * data area, chains the INT 1Ch hook and then acknowledges the PIC.
 */
#include "platform/bios.hpp"

#include "platform/pic.hpp"

namespace pc {

void Bios::install() {
  cpu_.setVector(0x08, cpu_.registerRoutine("BIOS timer", [this](REGPACK&) { timerTick(); }));
}

uint32_t Bios::tickCount() const {
  return memory_.readWord(kBiosTickCount) | (uint32_t{memory_.readWord(kBiosTickCount + 2)} << 16);
}

void Bios::timerTick() {
  uint32_t ticks = tickCount() + 1;
  // The count restarts at zero after a day's ticks and sets the midnight flag byte.
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    memory_.write(kBiosMidnightFlag, 1);
  }
  memory_.writeWord(kBiosTickCount, static_cast<uint16_t>(ticks & 0xFFFF));
  memory_.writeWord(kBiosTickCount + 2, static_cast<uint16_t>(ticks >> 16));
  REGPACK r;
  cpu_.intr(0x1C, r);
  cpu_.outportb(kPicCommandPort, kEndOfInterrupt);
}

}  // namespace pc
