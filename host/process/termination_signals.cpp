#include "host/process/termination_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {
// Written by the handler on whichever thread takes the signal, read by the
// host's loop on another: an atomic, lock-free and so safe in a handler.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// A pipe the handler writes a byte to (write is safe in a handler), for
// the thread in waitForSignal(). The byte says why it woke.
constexpr char kNoted = 's';
constexpr char kStop = 'x';
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void wake(char why) {
  const int fd = wakeWrite.load();
  if (fd < 0) return;
  const int saved = errno;
  // A full pipe already holds a wake-up; nothing is lost by dropping this.
  [[maybe_unused]] const ssize_t written = ::write(fd, &why, 1);
  errno = saved;
}

extern "C" void onSignal(int sig) {
  pendingSignal.store(sig);
  wake(kNoted);
}

constexpr std::array<int, 3> kTermination{SIGINT, SIGTERM, SIGHUP};
// What each did before it was caught, while caught.
bool caught = false;
std::array<struct sigaction, kTermination.size()> before{};
}  // namespace

void catchTerminationSignals() {
  if (wakeRead.load() < 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      // The handler never blocks on a full pipe.
      ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
      wakeRead = fds[0];
      wakeWrite = fds[1];
    }
  }
  struct sigaction noting {};
  noting.sa_handler = onSignal;
  noting.sa_flags = SA_RESTART;
  sigemptyset(&noting.sa_mask);
  for (std::size_t i = 0; i < kTermination.size(); ++i) {
    ::sigaction(kTermination[i], &noting, caught ? nullptr : &before[i]);
  }
  caught = true;
}

void restoreTerminationSignals() {
  if (!caught) return;
  for (std::size_t i = 0; i < kTermination.size(); ++i) {
    ::sigaction(kTermination[i], &before[i], nullptr);
  }
  caught = false;
}

void ignoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool signalPending() {
  return pendingSignal.load() != 0;
}

int takePendingSignal() {
  return pendingSignal.exchange(0);
}

void endBySignal(int sig) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::signal(sig, SIG_DFL);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(sig);
  std::_Exit(128 + sig);  // not reached: the signal ends the process
}

bool forwardPendingSignal(pc::HostPort& port, const std::function<void(int)>& first) {
  const int sig = takePendingSignal();
  if (sig == 0) return false;
  if (first) first(sig);
  port.requestTermination(128 + sig);
  return true;
}

bool waitForSignal() {
  return waitForSignalFor(std::chrono::milliseconds(-1)) == Woken::kSignal;
}

Woken waitForSignalFor(std::chrono::milliseconds limit) {
  const int fd = wakeRead.load();
  if (fd < 0) return Woken::kStop;
  pollfd ready{fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&ready, 1, static_cast<int>(limit.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return Woken::kTimeOut;
    if (n < 0) return Woken::kStop;
    char why = 0;
    const ssize_t got = ::read(fd, &why, 1);
    if (got == 1) return why == kNoted ? Woken::kSignal : Woken::kStop;
    if (got < 0 && errno == EINTR) continue;
    return Woken::kStop;
  }
}

void stopWaitingForSignals() {
  wake(kStop);
}

}  // namespace host
