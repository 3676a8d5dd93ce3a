#include "host/sdl/display_answer.hpp"

#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "host/sdl/display_probe.hpp"
#include "host/settings/display_named.hpp"
#include "host/settings/display_retry.hpp"

namespace host {
namespace {

// Ends the process unless told, within the limit, that the display
// answered. Ending it from here is safe: it can only happen while the main
// thread is still connecting (waiting for the server's first answer, or
// trying again after the server dropped the connection), before SDL, the
// window, the sound card, the program or any writer of the user's work has
// started (the file named is open read-only, or held in memory); so there
// is nothing to save or to close, and _exit runs none of the handlers that
// would race with the blocked thread. The lock is held to the end, so the
// main thread cannot go on meanwhile.
class Watchdog {
 public:
  Watchdog(const char* program, std::string display)
      : program_(program), display_(std::move(display)), thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      const std::lock_guard guard(lock_);
      answered_ = true;
    }
    told_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  void watch() {
    std::unique_lock wait(lock_);
    if (told_.wait_for(wait, kDisplayAnswerLimit, [this] { return answered_; })) return;
    std::fprintf(stderr, "%s: the display %s does not answer\n", program_, display_.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
  }

  const char* program_;
  const std::string display_;
  std::mutex lock_;
  std::condition_variable told_;
  bool answered_ = false;
  std::thread thread_;
};

// The pause before connecting again to a server that dropped the
// connection: a reset takes a few milliseconds.
constexpr std::chrono::milliseconds kReconnectPause{20};

// A connection to `display` that answered, or nullptr when the display
// refused it or nothing listens there. Tries until `limit` has passed when
// no watchdog ends it first.
xcb_connection_t* connectAnswering(const std::string& display, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // libxcb's connection, rather than Xlib's: it says nothing of a
    // refusal, which SDL's own connection then tells.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection) == 0) return connection;
    xcb_disconnect(connection);
    if (!connectAgain(probeDisplay(display)) || std::chrono::steady_clock::now() > deadline) {
      return nullptr;
    }
    std::this_thread::sleep_for(kReconnectPause);
  }
}

}  // namespace

DisplayHold::~DisplayHold() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

DisplayHold::DisplayHold(DisplayHold&& other) noexcept
    : display_(std::move(other.display_)), connection_(std::exchange(other.connection_, nullptr)) {}

DisplayHold endUnlessDisplayAnswers(const char* program) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while Malvix runs
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // NOLINTNEXTLINE(concurrency-mt-unsafe): as above
  const std::optional<std::string> display = x11DisplayNamed(driver, std::getenv("DISPLAY"));
  if (!display) return {};
  std::optional<Watchdog> watchdog;
  try {
    watchdog.emplace(program, *display);
  } catch (const std::system_error&) {
    // No thread to watch with: the start goes on unwatched, the attempts
    // bounded by time alone.
  }
  const std::chrono::seconds limit = watchdog ? 2 * kDisplayAnswerLimit : kDisplayAnswerLimit;
  return {*display, connectAnswering(*display, limit)};
}

}  // namespace host
