// The runtime's process calls as the program uses them.
#pragma once

namespace pc {

[[noreturn]] void exit(int status);
int atexit(void (*func)());
[[noreturn]] void abort();
// The handler abort raises SIGABRT to before it ends the program.
void (*set_abort_handler(void (*func)()))();

}  // namespace pc
