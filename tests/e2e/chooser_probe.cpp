// Asks the file chooser once, as the window would, and writes its answer on
// standard output in one line: "chosen PATH", "cancelled", "failed LINE" or
// "unavailable LINE". SIGTERM while the dialog is up ends the chooser (its
// dialog closed, zenity ended and reaped) and writes "ended". The
// chooser's ways come from the environment: the session bus and PATH.
//
//   chooser_probe save|open TITLE FOLDER [NAME [PARENT_WINDOW_ID]]
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/chooser/file_chooser.hpp"
#include "host/chooser/recording_filters.hpp"

namespace {

const char* kindWord(host::chooser::ChooserAnswer::Kind kind) {
  using Kind = host::chooser::ChooserAnswer::Kind;
  switch (kind) {
    case Kind::kChosen:
      return "chosen";
    case Kind::kCancelled:
      return "cancelled";
    case Kind::kFailed:
      return "failed";
    case Kind::kUnavailable:
      break;
  }
  return "unavailable";
}

}  // namespace

int main(int argc, char** argv) {
  using host::chooser::ChooserMode;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 4 || argc > 6 || (mode != "save" && mode != "open")) {
    std::fputs("usage: chooser_probe save|open TITLE FOLDER [NAME [PARENT_WINDOW_ID]]\n", stderr);
    return 2;
  }
  // SIGTERM and the answer's wake-up are taken by sigwait alone; the
  // chooser's thread starts with them blocked too.
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGTERM);
  sigaddset(&waited, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &waited, nullptr);
  host::chooser::ChooserRequest request;
  request.mode = mode == "save" ? ChooserMode::kSave : ChooserMode::kOpen;
  request.title = argv[2];
  request.folder = argv[3];
  request.name = argc > 4 ? argv[4] : "";
  request.parentWindow = argc > 5 ? std::strtoull(argv[5], nullptr, 0) : 0;
  request.filters = request.mode == ChooserMode::kSave ? host::chooser::saveFilters(request.name)
                                                       : host::chooser::openFilters();
  int signal = 0;
  {
    host::chooser::FileChooser chooser;
    chooser.ask(request, [] { ::kill(::getpid(), SIGUSR1); });
    sigwait(&waited, &signal);
    if (signal == SIGUSR1) {
      const auto answer = chooser.poll();
      if (!answer) return 1;
      const std::string& what =
          answer->kind == host::chooser::ChooserAnswer::Kind::kChosen ? answer->path : answer->line;
      std::printf("%s%s%s\n", kindWord(answer->kind), what.empty() ? "" : " ", what.c_str());
      return 0;
    }
  }
  std::puts("ended");
  return 0;
}
