/*
 * Runs one chooser request at a time on a worker thread. ask marks the request open under the
 * mutex and starts the thread, which tries the portal and then zenity and stores its answer. poll
 * hands that answer over once and frees the chooser for the next ask. The destructor raises the
 * stop signal that both ways receive, then joins.
 */
#include "host/chooser/file_chooser.hpp"

#include <cstdlib>
#include <system_error>
#include <utility>

#include "host/chooser/chooser_way.hpp"
#include "host/chooser/portal_chooser.hpp"
#include "host/chooser/zenity_arguments.hpp"
#include "host/chooser/zenity_chooser.hpp"

namespace host::chooser {

namespace {

// Asks by each way in turn until one answers.
ChooserAnswer choose(const ChooserRequest& request, const std::string& zenity,
                     const std::string& busAddress, const StopSignal& stop) {
  WayFacts facts{PortalState::kUntried, !zenity.empty()};
  for (;;) {
    switch (nextWay(facts)) {
      case ChooserWay::kPortal: {
        PortalOutcome outcome = askPortal(request, busAddress, stop);
        // kUntried coming back means the portal answered, so that answer stands; any other state
        // records why the portal cannot serve, and the loop moves on to the next way.
        if (outcome.state == PortalState::kUntried) return outcome.answer;
        facts.portal = outcome.state;
        break;
      }
      case ChooserWay::kZenity:
        return runZenity(zenity, request, stop);
      case ChooserWay::kNone:
        return {ChooserAnswer::Kind::kUnavailable, {}, unavailableLine(request.mode, facts)};
    }
  }
}

std::string searchPathOf(const ChooserSetup& setup) {
  if (setup.searchPath) return *setup.searchPath;
  const char* path =
      std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe): read on the window's thread
  return path != nullptr ? path : "";
}

}  // namespace

FileChooser::FileChooser(const ChooserSetup& setup)
    : zenity_(findOnPath("zenity", searchPathOf(setup))), busAddress_(setup.busAddress) {}

FileChooser::~FileChooser() {
  stop_.raise();
  if (thread_.joinable()) thread_.join();
}

bool FileChooser::ask(const ChooserRequest& request, const std::function<void()>& wake) {
  {
    const std::lock_guard lock(mutex_);
    if (open_) return false;
    open_ = true;
  }
  // open_ was just set, so no other ask gets here; any earlier thread has already stored its
  // answer, so this join waits at most for its wake call.
  if (thread_.joinable()) thread_.join();  // the last request's, already done
  try {
    thread_ = std::thread(
        [this, request, wake] { answer(choose(request, zenity_, busAddress_, stop_), wake); });
  } catch (const std::system_error& e) {
    // A thread that cannot start becomes a failed answer at once, so open_ stays true until poll
    // takes that answer.
    answer({ChooserAnswer::Kind::kFailed,
            {},
            "malvix: cannot start a thread for the file chooser: " + e.code().message()},
           wake);
  }
  return true;
}

void FileChooser::answer(ChooserAnswer given, const std::function<void()>& wake) {
  {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(given);
  }
  if (wake) wake();
}

bool FileChooser::isOpen() const {
  const std::lock_guard lock(mutex_);
  return open_;
}

std::optional<ChooserAnswer> FileChooser::poll() {
  const std::lock_guard lock(mutex_);
  if (!answer_) return std::nullopt;
  // open_ is cleared only when an answer is taken, so ask keeps refusing until the caller has seen
  // the previous result.
  open_ = false;
  return std::exchange(answer_, std::nullopt);
}

}  // namespace host::chooser
