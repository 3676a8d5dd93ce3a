// The byte a huge pointer points at, in the machine's memory.
#include "platform/api/huge_ptr.hpp"

#include "platform/machine.hpp"

namespace pc {

MemRef HugePtr::operator*() const {
  return MemRef(machine().memory().at(linear_));
}
MemRef HugePtr::operator[](int32_t i) const {
  return MemRef(machine().memory().at(linear_ + static_cast<uint32_t>(i)));
}

}  // namespace pc
