// Bulk work on huge memory, done by the memory with interrupts off.
#include "platform/api/huge.hpp"

#include "platform/machine.hpp"

namespace pc {
namespace {

// Runs `work` with interrupts off and puts the flag back as it was.
template <typename Work>
void withInterruptsOff(Work&& work) {
  Cpu& cpu = machine().cpu();
  const uint16_t flags = cpu.flags();
  cpu.disable();
  work(machine().memory());
  cpu.setFlags(flags);
}

}  // namespace

void hugecopy(HugePtr to, HugePtr from, int32_t count, CopyOrder order) {
  if (count <= 0) return;
  withInterruptsOff([&](Memory& m) {
    m.copy(to.linear(), from.linear(), static_cast<uint32_t>(count),
           order == CopyOrder::LowestFirst);
  });
}

void hugeset(HugePtr to, uint8_t value, int32_t count) {
  if (count <= 0) return;
  withInterruptsOff([&](Memory& m) { m.fill(to.linear(), static_cast<uint32_t>(count), value); });
}

void hugereverse(HugePtr to, HugePtr from, int32_t count) {
  if (count <= 0) return;
  withInterruptsOff(
      [&](Memory& m) { m.reverseBits(to.linear(), from.linear(), static_cast<uint32_t>(count)); });
}

}  // namespace pc
