#include "host/process/signal_name.hpp"

#include <csignal>
#include <cstring>

namespace host {

std::string signalName(int sig) {
  // glibc's abbreviations ("TERM"), but for the one it names otherwise
  // than the shell (POLL, which the shell calls IO); they leave the
  // real-time signals unnamed: the shell counts them from SIGRTMIN, or back
  // from SIGRTMAX past the middle.
  if (sig == SIGIO) return "SIGIO";
  if (const char* abbreviation = ::sigabbrev_np(sig)) return std::string("SIG") + abbreviation;
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
    const int middle = (SIGRTMIN + SIGRTMAX) / 2;
    if (sig == SIGRTMIN) return "SIGRTMIN";
    if (sig == SIGRTMAX) return "SIGRTMAX";
    if (sig <= middle) return "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
    return "SIGRTMAX-" + std::to_string(SIGRTMAX - sig);
  }
  return "signal " + std::to_string(sig);
}

}  // namespace host
