// The runtime's file calls, forwarded to DOS.
#include "platform/api/io.hpp"

#include "platform/machine.hpp"

namespace pc {

int16_t _open(const char* path, int oflags) {
  // An access of 0 or 1 (the runtime's O_RDONLY) reads; the write and
  // read-write bits are refused, since nothing is ever written.
  if (oflags & 0x0006) return -1;
  const auto handle = machine().dos().open(path, 0);
  return static_cast<int16_t>(handle.ok() ? handle.value() : -1);
}

int32_t lseek(int16_t handle, int32_t offset, int fromwhere) {
  const auto pos = machine().dos().seek(handle, static_cast<uint8_t>(fromwhere), offset);
  return pos.ok() ? pos.value() : -1;
}

int32_t tell(int16_t handle) {
  return lseek(handle, 0, SEEK_CUR);
}

int16_t _close(int16_t handle) {
  return machine().dos().close(handle).ok() ? 0 : -1;
}

}  // namespace pc
