// Malvix in a real window.
#include <cstdio>

#include "host/process/standard_descriptors.hpp"
#include "host/sdl/sdl_audio.hpp"
#include "host/sdl/sdl_host.hpp"
#include "host/sdl/settings.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"

int main() {
  // Done before anything opens a file or writes, so a closed standard descriptor is never reused.
  host::openMissingStandardDescriptors();
  std::string error;
  const auto settings = host::readSettings(error);
  if (!settings) {
    std::fprintf(stderr, "malvix: %s\n", error.c_str());
    return 2;
  }
  pc::Machine machine(settings->machine);
  pc::HostPort port(machine);
  malvix::Reset_Program();
  // The program runs inside the window's loop; `status` is how that run ended.
  const int status = host::runInWindow(port, *settings, [] { malvix::main(); });
  // After the program's own "Abnormal program termination": why.
  if (const std::string cause = port.abortCause(); !cause.empty()) {
    std::fprintf(stderr, "malvix: %s\n", cause.c_str());
  }
  // Open sound cards would hold an ordinary exit; this flushes and ends at once instead.
  host::endAtOnceIfCardsLeftOpen(status);
  return status;
}
