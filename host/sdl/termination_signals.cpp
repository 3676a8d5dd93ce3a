#include "host/sdl/termination_signals.hpp"

#include <atomic>
#include <csignal>

namespace host {

namespace {
// Written by the handler on whichever thread takes the signal, read by the
// host's loop on another: an atomic, lock-free and so safe in a handler.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onSignal(int sig) {
  pendingSignal.store(sig);
}
}  // namespace

void catchTerminationSignals() {
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGHUP, onSignal);
}

bool forwardPendingSignal(pc::HostPort& port, const std::function<void(int)>& first) {
  const int sig = pendingSignal.exchange(0);
  if (sig == 0) return false;
  if (first) first(sig);
  port.requestTermination(128 + sig);
  return true;
}

}  // namespace host
