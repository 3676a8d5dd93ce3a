/*
 * Builds the host `Settings` from environment variables, each one optional. An unset variable
 * keeps the default. The first bad value stops the reading, with a one-line message in `error`.
 */
#include "host/sdl/settings.hpp"

#include <cstdlib>
#include <string_view>

namespace host {
namespace {

// Accepts only a whole decimal string. "12abc", "" and null give nullopt. Signs and out-of-range
// values parse here and are left to the callers' range checks, since `strtol` clamps an overflow
// to the long limits.
std::optional<long> parseNumber(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0') return std::nullopt;
  return value;
}

// The settings are read once, before any thread of the program starts.
const char* variable(const char* name) {
  return std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before other threads start
}

}  // namespace

std::optional<Settings> readSettings(std::string& error) {
  Settings s;
  if (const char* kb = variable("MALVIX_MEMORY_KB")) {
    const auto value = parseNumber(kb);
    // 640 KiB is the upper bound; 0, negatives and clamped overflows are rejected.
    if (!value || *value < 1 || *value > 640) {
      error =
          std::string("MALVIX_MEMORY_KB must be a number of KiB from 1 to 640, not '") + kb + "'";
      return std::nullopt;
    }
    s.machine.memoryKb = static_cast<int>(*value);
  }
  if (const char* mouse = variable("MALVIX_MOUSE")) {
    const std::string_view m = mouse;
    // "present" and an empty value keep the default.
    if (m == "none") {
      s.machine.mousePresent = false;
    } else if (m != "present" && !m.empty()) {
      error = std::string("MALVIX_MOUSE must be 'present' or 'none', not '") + mouse + "'";
      return std::nullopt;
    }
  }
  if (const char* cpu = variable("MALVIX_CPU")) {
    const std::string_view c = cpu;
    if (c == "8086") {
      s.machine.cpu8086 = true;
    } else if (c != "80286" && !c.empty()) {
      error = std::string("MALVIX_CPU must be '8086' or '80286', not '") + cpu + "'";
      return std::nullopt;
    }
  }
  if (const char* scale = variable("MALVIX_SCALE")) {
    const auto value = parseNumber(scale);
    if (!value || *value < 1 || *value > 8) {
      error = std::string("MALVIX_SCALE must be a whole number from 1 to 8, not '") + scale + "'";
      return std::nullopt;
    }
    s.scale = static_cast<int>(*value);
  }
  if (const char* fs = variable("MALVIX_FULLSCREEN")) {
    // Only exactly "1" turns full screen on; any other value, such as "0" or "yes", turns it off
    // without an error.
    s.fullscreen = std::string_view(fs) == "1";
  }
  return s;
}

}  // namespace host
