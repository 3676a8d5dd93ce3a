// A display that takes the connection and never answers would hold SDL's
// video start, and the program, for ever without a word; and an X server
// that resets whenever its last client leaves drops every connection still
// being set up at that moment, SDL's among them. Before SDL connects, the X
// display is asked under a watchdog, and the connection that answered is
// held open while SDL connects: the server then has a client and does not
// reset.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <string>
#include <utility>

namespace host {

// How long the X server has to answer a connection: the setup takes a
// round trip or two, well within this on the slowest remote link.
inline constexpr std::chrono::seconds kDisplayAnswerLimit{5};

// A connection to the X display that answered, open until destroyed.
class DisplayHold {
 public:
  DisplayHold() = default;
  DisplayHold(std::string display, xcb_connection_t* connection)
      : display_(std::move(display)), connection_(connection) {}
  ~DisplayHold();
  DisplayHold(DisplayHold&& other) noexcept;
  DisplayHold& operator=(DisplayHold&&) = delete;
  DisplayHold(const DisplayHold&) = delete;
  DisplayHold& operator=(const DisplayHold&) = delete;

  // The display answered and is held.
  bool held() const { return connection_ != nullptr; }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
};

// Connects to the X display SDL would use (host/settings/display_named.hpp)
// and holds the connection. A connection dropped unanswered while the
// server resets, or one it has just set up, is made again
// (host/settings/display_retry.hpp). When the display has not answered
// within kDisplayAnswerLimit, says "PROGRAM: the display NAME does not
// answer" on standard error and ends the process with status 1. A display
// that refuses the connection, nothing listening, or none named returns an
// empty hold at once, for SDL to say why.
[[nodiscard]] DisplayHold endUnlessDisplayAnswers(const char* program);

}  // namespace host
