// The runtime's far heap calls, forwarded to the machine.
#include "platform/api/alloc.hpp"

#include <string>

#include "platform/machine.hpp"

namespace pc {
namespace {

// Why a block was refused, as the user would put it: an empty file asks for
// nothing; a request beyond 2 GB is what a length that went below zero
// becomes, i.e. more was needed than was free.
void noteRefused(Machine& m, uint32_t nbytes) {
  const uint32_t free = m.heap().largestFree();
  const Dos::OpenedFile& file = m.dos().lastOpened();
  const std::string memory = std::to_string(m.config().memoryKb) + " KB of memory";
  std::string why;
  if (nbytes == 0 && file.size == 0) {
    why = file.name + " (" + file.hostPath + ") is empty";
  } else if (nbytes == 0) {
    why = "a block of no bytes was asked for";
  } else if (nbytes > 0x7FFFFFFFu) {
    why = "too little memory: the program needed more than the " + std::to_string(free) +
          " bytes free of " + memory;
  } else {
    why = "too little memory: " + std::to_string(nbytes) + " bytes were needed, " +
          std::to_string(free) + " were free of " + memory;
  }
  m.failureNotes().note({FailureKind::kMemoryRefused, {}, why});
}

}  // namespace

FarPtr farmalloc(uint32_t nbytes) {
  Machine& m = machine();
  const FarPtr block = m.heap().allocate(nbytes);
  if (block == FarPtr{}) noteRefused(m, nbytes);
  return block;
}
void farfree(FarPtr block) {
  machine().heap().release(block);
}
uint32_t farcoreleft() {
  return machine().heap().largestFree();
}

}  // namespace pc
