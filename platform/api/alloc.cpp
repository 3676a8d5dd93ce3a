// The runtime's far heap calls, forwarded to the machine.
#include "platform/api/alloc.hpp"

#include "platform/machine.hpp"

namespace pc {

FarPtr farmalloc(uint32_t nbytes) {
  return machine().heap().allocate(nbytes);
}
void farfree(FarPtr block) {
  machine().heap().release(block);
}
uint32_t farcoreleft() {
  return machine().heap().largestFree();
}

}  // namespace pc
