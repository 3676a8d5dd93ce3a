// A log of the program's calls to the graphics library, the mouse driver
// and the ports, one line each ("bar(22,254,617,267)", "outportb(0x43,0x36)",
// "MouseShow"), kept while enabled, for tests that check what is drawn and
// done in which order.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class CallLog {
 public:
  // An argument written as a byte in hexadecimal: 0x36.
  struct Hex {
    unsigned value;
  };

  void enable(bool on) { on_ = on; }
  bool enabled() const { return on_; }

  // Logs "name(arg,arg,...)": numbers in decimal, Hex as 0xNN, texts in
  // quotes, a span as its numbers in turn.
  template <typename... Args>
  void call(std::string_view name, const Args&... args) {
    if (!enabled()) return;
    std::string line(name);
    line += '(';
    [[maybe_unused]] bool first = true;
    (append(line, first, args), ...);
    line += ')';
    add(std::move(line));
  }
  // Logs a bare name.
  void event(std::string_view name) {
    if (enabled()) add(std::string(name));
  }

  // The lines logged since the last take.
  std::vector<std::string> take();

 private:
  // Each appends its value after a comma unless it is the first.
  static void append(std::string& line, bool& first, int value);
  static void append(std::string& line, bool& first, Hex value);
  static void append(std::string& line, bool& first, const char* text);
  static void append(std::string& line, bool& first, std::span<const int> values);
  void add(std::string line);

  std::atomic<bool> on_{false};
  std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace pc
