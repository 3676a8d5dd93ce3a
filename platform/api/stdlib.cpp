// The runtime's process calls, forwarded to the machine.
#include "platform/api/stdlib.hpp"

#include "platform/machine.hpp"

namespace pc {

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
  return machine().runtime().setAbortHandler(func);
}

}  // namespace pc
