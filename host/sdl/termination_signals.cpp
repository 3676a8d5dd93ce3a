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

void forwardPendingSignal(pc::HostPort& port) {
  if (const int sig = pendingSignal) {
    pendingSignal = 0;
    port.requestTermination(128 + sig);
  }
}

}  // namespace host
