/*
 * Builds one text line per logged call from its formatted arguments and keeps the lines in a
 * vector under a mutex. Calls from several threads can add lines while a test takes them.
 */
#include "platform/call_log.hpp"

#include <cstdio>
#include <utility>

namespace pc {
namespace {

void separate(std::string& line, bool& first) {
  if (!first) line += ',';
  first = false;
}

}  // namespace

void CallLog::append(std::string& line, bool& first, int value) {
  separate(line, first);
  line += std::to_string(value);
}

void CallLog::append(std::string& line, bool& first, Hex value) {
  separate(line, first);
  char text[16];
  // %02X pads to at least two digits: 5 gives 0x05, 0x1F0 gives 0x1F0.
  std::snprintf(text, sizeof text, "0x%02X", value.value);
  line += text;
}

void CallLog::append(std::string& line, bool& first, const char* text) {
  separate(line, first);
  line += '"';
  line += text;
  line += '"';
}

// An empty span adds nothing and leaves first unchanged.
void CallLog::append(std::string& line, bool& first, std::span<const int> values) {
  for (const int v : values) append(line, first, v);
}

void CallLog::add(std::string line) {
  std::lock_guard guard(lock_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> CallLog::take() {
  std::lock_guard guard(lock_);
  // Swaps the lines out and leaves the log empty in one step under the lock, so no line is lost or
  // returned twice.
  return std::exchange(lines_, {});
}

}  // namespace pc
