#include "host/sdl/termination_signals.hpp"

#include <csignal>

namespace host {

namespace {
volatile std::sig_atomic_t pendingSignal = 0;
extern "C" void onSignal(int sig) {
  pendingSignal = sig;
}
}  // namespace

void catchTerminationSignals() {
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
}

bool forwardPendingSignal(pc::HostPort& port) {
  const int sig = pendingSignal;
  if (sig == 0) return false;
  pendingSignal = 0;
  port.requestTermination(128 + sig);
  return true;
}

}  // namespace host
