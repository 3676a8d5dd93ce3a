// Malvix in a real window.
#include <cstdio>

#include "host/process/standard_descriptors.hpp"
#include "host/sdl/sdl_audio.hpp"
#include "host/sdl/sdl_host.hpp"
#include "host/sdl/settings.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"

int main() {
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
  const int status = host::runInWindow(port, *settings, [] { malvix::main(); });
  host::endAtOnceIfCardsLeftOpen(status);
  return status;
}
