/*
 * Asks the desktop portal's file chooser over sd-bus and waits for its answer without blocking
 * past a stop. askPortal opens a connection and processes it until it is ready. exchangeOn then
 * subscribes to the Response signal at the request path it predicts from the connection's unique
 * name and a fresh token, before it sends SaveFile or OpenFile. Both callbacks write into one
 * Exchange on exchangeOn's stack. runUntil drives the connection in two waits: first until the
 * call's reply, then until the Response signal.
 */
#include "host/chooser/portal_chooser.hpp"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "host/chooser/file_uri.hpp"
#include "host/chooser/portal_message.hpp"

namespace host::chooser {

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kObject = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.FileChooser";
// How long the portal has to take the request (not to answer it: the
// user takes as long as they like).
constexpr uint64_t kCallTimeoutUsec = 10'000'000;

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;
struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// The connection to `address`, started; null when there is none.
Bus openBus(const std::string& address) {
  sd_bus* bus = nullptr;
  // An empty address means the user's session bus, which sd_bus_open_user connects and starts in
  // one call. Otherwise the connection is built step by step, and a failed step drops it through
  // `owned`.
  if (address.empty()) return Bus(sd_bus_open_user(&bus) >= 0 ? bus : nullptr);
  if (sd_bus_new(&bus) < 0) return nullptr;
  Bus owned(bus);
  // set_bus_client makes the connection say Hello to the bus, which gives it the unique name that
  // exchangeOn reads.
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0) {
    return nullptr;
  }
  return owned;
}

enum class Waited { kDone, kStopped, kBroken };

// Milliseconds from now to sd-bus's next timeout (-1: none).
int msUntil(sd_bus* bus) {
  uint64_t until = UINT64_MAX;
  // UINT64_MAX means there is no deadline, so poll waits on the descriptors alone.
  if (sd_bus_get_timeout(bus, &until) < 0 || until == UINT64_MAX) return -1;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t nowUsec =
      static_cast<uint64_t>(now.tv_sec) * 1'000'000U + static_cast<uint64_t>(now.tv_nsec) / 1000U;
  // Rounds up so poll doesn't wake just before the deadline. With 1500 µs left it waits 2 ms; a
  // deadline already past gives 0, a poll that returns at once.
  return until <= nowUsec ? 0 : static_cast<int>((until - nowUsec + 999) / 1000);
}

// Runs the connection until `done`, the stop, or a broken connection.
Waited runUntil(sd_bus* bus, const StopSignal& stop, const std::function<bool()>& done) {
  // `done` is checked before anything else, so a condition that already holds costs no processing.
  // The stop is checked before each round.
  while (!done()) {
    if (stop.raised()) return Waited::kStopped;
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) return Waited::kBroken;
    // A positive result means sd_bus_process handled something and more may be queued, so it runs
    // again before any poll.
    if (processed > 0) continue;
    const int events = sd_bus_get_events(bus);
    if (events < 0) return Waited::kBroken;
    std::array<pollfd, 2> fds{pollfd{sd_bus_get_fd(bus), static_cast<short>(events), 0},
                              pollfd{stop.fd(), POLLIN, 0}};
    ::poll(fds.data(), fds.size(), msUntil(bus));
  }
  return Waited::kDone;
}

// What a request in flight has heard.
struct Exchange {
  bool replied = false;  // the call's reply or error came
  // Stays kUntried unless the call itself failed; onReply sets kNoPortal or kFailed.
  PortalState refusal = PortalState::kUntried;
  std::optional<PortalResponse> response;
  std::string handle;  // the request object the portal made
};

int onReply(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
  auto& exchange = *static_cast<Exchange*>(data);
  exchange.replied = true;
  if (const sd_bus_error* e = sd_bus_message_get_error(reply)) {
    // These errors mean that no one owns the portal's name or that it lacks the object, interface
    // or method, which makes the state kNoPortal. Any other error, the call's timeout included, is
    // kFailed.
    const bool absent =
        sd_bus_error_has_names(e, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_UNKNOWN_METHOD,
                               SD_BUS_ERROR_UNKNOWN_INTERFACE, SD_BUS_ERROR_UNKNOWN_OBJECT,
                               SD_BUS_ERROR_NAME_HAS_NO_OWNER);
    exchange.refusal = absent ? PortalState::kNoPortal : PortalState::kFailed;
    return 0;
  }
  const char* handle = nullptr;
  // The reply's one argument is the path of the request object the portal made, which exchangeOn
  // compares with its prediction.
  if (sd_bus_message_read_basic(reply, 'o', &handle) < 0) {
    exchange.refusal = PortalState::kFailed;
    return 0;
  }
  exchange.handle = handle;
  return 0;
}

int onResponse(sd_bus_message* signal, void* data, sd_bus_error* /*error*/) {
  auto& exchange = *static_cast<Exchange*>(data);
  PortalResponse response;
  // A response that can't be read becomes the default one, code 2, which answerOf turns into a
  // failure. Either way `response` gets a value, which ends the second wait.
  if (readResponse(signal, response) < 0) response = PortalResponse{};
  exchange.response = response;
  return 0;
}

// A token for the request's handle, unique in this process.
std::string nextToken() {
  static std::atomic<unsigned> count{0};
  // The pid keeps tokens apart between processes on one bus, and the atomic counter keeps them
  // apart between calls, even from several threads.
  return "malvix_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
}

}  // namespace

namespace {

ChooserAnswer answerOf(const PortalResponse& response) {
  using Kind = ChooserAnswer::Kind;
  // Code 1 is a cancel, code 0 with URIs is a choice, and any other code is a failure. Only the
  // first URI is used.
  if (response.code == 1) return {Kind::kCancelled, {}, {}};
  if (response.code != 0) {
    return {Kind::kFailed, {}, "malvix: the desktop portal's file chooser failed"};
  }
  if (response.uris.empty()) {
    return {Kind::kFailed, {}, "malvix: the desktop portal's file chooser gave no file"};
  }
  std::string why;
  if (std::optional<std::string> path = pathOfFileUri(response.uris.front(), why)) {
    return {Kind::kChosen, *path, {}};
  }
  return {Kind::kFailed, {}, "malvix: " + why};
}

// Closes the dialog of the request `handle`, not waiting for a reply.
void closeRequest(sd_bus* bus, const std::string& handle) {
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_method_call(bus, &m, kService, handle.c_str(),
                                     "org.freedesktop.portal.Request", "Close") < 0) {
    return;
  }
  const Message close(m);
  // No reply is awaited, so the flush is what pushes the call out before the connection may be
  // closed.
  sd_bus_message_set_expect_reply(m, 0);
  if (sd_bus_send(bus, m, nullptr) >= 0) sd_bus_flush(bus);
}

// Sends SaveFile or OpenFile; its reply goes to `exchange`.
int sendCall(sd_bus* bus, const ChooserRequest& request, const std::string& token,
             Exchange& exchange, Slot& slot) {
  sd_bus_message* m = nullptr;
  const char* method = request.mode == ChooserMode::kSave ? "SaveFile" : "OpenFile";
  int r = sd_bus_message_new_method_call(bus, &m, kService, kObject, kInterface, method);
  if (r < 0) return r;
  const Message call(m);
  r = appendRequest(m, request, token);
  sd_bus_slot* s = nullptr;
  // The reply, an error, or the 10 s timeout all reach onReply, which sets `exchange.replied`.
  if (r >= 0) r = sd_bus_call_async(bus, &s, m, onReply, &exchange, kCallTimeoutUsec);
  slot.reset(s);
  return r;
}

// Listens for the Response of the request object at `path`.
bool listen(sd_bus* bus, const std::string& path, Exchange& exchange, Slot& slot) {
  sd_bus_slot* s = nullptr;
  // The match names only the path and no sender, so onResponse sees any Response signal for that
  // object.
  const int r =
      sd_bus_match_signal_async(bus, &s, nullptr, path.c_str(), "org.freedesktop.portal.Request",
                                "Response", onResponse, nullptr, &exchange);
  slot.reset(s);
  return r >= 0;
}

const ChooserAnswer kCancelled{ChooserAnswer::Kind::kCancelled, {}, {}};

// The request made and answered on a connection that is ready.
PortalOutcome exchangeOn(sd_bus* bus, const ChooserRequest& request, const StopSignal& stop) {
  const char* unique = nullptr;
  // Without a unique name the request path can't be predicted, so this counts as no bus.
  if (sd_bus_get_unique_name(bus, &unique) < 0) return {PortalState::kNoBus, {}};
  const std::string token = nextToken();
  const std::string expected = requestPath(unique, token);
  Exchange exchange;
  // These slots are declared after `exchange`, so they are destroyed first, and no callback
  // outlives the Exchange it points at.
  Slot match;
  Slot call;
  Slot otherMatch;
  if (!listen(bus, expected, exchange, match) ||
      sendCall(bus, request, token, exchange, call) < 0) {
    return {PortalState::kFailed, {}};
  }
  Waited waited = runUntil(bus, stop, [&] { return exchange.replied; });
  // A stop during the first wait still closes the predicted request, since the portal may already
  // have made it.
  if (waited == Waited::kStopped) closeRequest(bus, expected);
  if (waited != Waited::kDone) {
    return {waited == Waited::kStopped ? PortalState::kUntried : PortalState::kFailed, kCancelled};
  }
  if (exchange.refusal != PortalState::kUntried) return {exchange.refusal, {}};
  // When the reply's handle differs from the predicted path, a second match listens there and the
  // first stays in place. If that match can't be made, the dialog is closed.
  if (exchange.handle != expected && !listen(bus, exchange.handle, exchange, otherMatch)) {
    closeRequest(bus, exchange.handle);
    return {PortalState::kFailed, {}};
  }
  waited = runUntil(bus, stop, [&] { return exchange.response.has_value(); });
  if (waited == Waited::kStopped) closeRequest(bus, exchange.handle);
  // Once the portal has taken the request, a broken connection is an answer rather than a reason
  // to try another way, so the state stays kUntried.
  if (waited == Waited::kBroken) {
    return {PortalState::kUntried,
            {ChooserAnswer::Kind::kFailed, {}, "malvix: the desktop portal went away"}};
  }
  return {PortalState::kUntried,
          waited == Waited::kStopped ? kCancelled : answerOf(*exchange.response)};
}

}  // namespace

PortalOutcome askPortal(const ChooserRequest& request, const std::string& busAddress,
                        const StopSignal& stop) {
  const Bus bus = openBus(busAddress);
  if (!bus) return {PortalState::kNoBus, {}};
  // sd_bus_start may leave the connection still being set up, so it is processed until it reports
  // ready, with the stop watched all the while.
  switch (runUntil(bus.get(), stop, [&] { return sd_bus_is_ready(bus.get()) > 0; })) {
    case Waited::kStopped:
      return {PortalState::kUntried, kCancelled};
    case Waited::kBroken:
      return {PortalState::kNoBus, {}};
    case Waited::kDone:
      break;
  }
  return exchangeOn(bus.get(), request, stop);
}

}  // namespace host::chooser
