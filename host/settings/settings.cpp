/*
 * Turns MALVIX_* variables into Settings through one table, whose rows pair a variable with the
 * text of its accepted values and a function that checks and stores a value. applySetting finds
 * the row for a name and gives an empty string or a "must be ..." reason. readSettings walks the
 * rows in order, skips unset or empty variables and stops at the first refusal. One overload takes
 * any lookup; the other reads the environment with getenv.
 */
#include "host/settings/settings.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include "host/sound/card_buffer.hpp"

namespace host {
namespace {

// Decimal digits only: no sign, no spaces, at most nine digits.
std::optional<long> parseNumber(std::string_view text) {
  // With at most nine digits the value stays below a billion, so it fits a long, and numberIn
  // checks the range before narrowing to int; "0640" reads as 640.
  if (text.empty() || text.size() > 9) return std::nullopt;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// One setting: its variable, the values it accepts (as the error line says
// them) and how a value is taken; `apply` returns false on a value it does
// not accept.
struct Setting {
  const char* name;
  const char* accepted;
  bool (*apply)(std::string_view value, Settings& s);
};

// `out` is written only when the text parses and lies within low..high, so "641" for the memory
// leaves memoryKb at its previous value.
bool numberIn(std::string_view text, long low, long high, int& out) {
  const auto value = parseNumber(text);
  if (!value || *value < low || *value > high) return false;
  out = static_cast<int>(*value);
  return true;
}

constexpr Setting kSettings[] = {
    {"MALVIX_MEMORY_KB", "a number of KiB from 1 to 640",
     [](std::string_view v, Settings& s) { return numberIn(v, 1, 640, s.machine.memoryKb); }},
    {"MALVIX_MOUSE", "'present' or 'none'",
     [](std::string_view v, Settings& s) {
       if (v != "present" && v != "none") return false;
       s.machine.mousePresent = v == "present";
       return true;
     }},
    {"MALVIX_CPU", "'8086' or '80286'",
     [](std::string_view v, Settings& s) {
       if (v != "8086" && v != "80286") return false;
       s.machine.cpu8086 = v == "8086";
       return true;
     }},
    {"MALVIX_SCALE", "a whole number from 1 to 8",
     [](std::string_view v, Settings& s) { return numberIn(v, 1, 8, s.scale); }},
    {"MALVIX_FULLSCREEN", "'1' (full screen) or '0' (a window)",
     [](std::string_view v, Settings& s) {
       if (v != "0" && v != "1") return false;
       s.fullscreen = v == "1";
       return true;
     }},
    {"MALVIX_PLAY_CURSOR", "'1' (shown) or '0' (none)",
     [](std::string_view v, Settings& s) {
       if (v != "0" && v != "1") return false;
       s.playCursor = v == "1";
       return true;
     }},
    {"MALVIX_FOLLOW", "'1' (the view follows) or '0' (it stays)",
     [](std::string_view v, Settings& s) {
       if (v != "0" && v != "1") return false;
       s.follow = v == "1";
       return true;
     }},
    {"MALVIX_SOUND_REST", "a number of seconds from 0 (never) to 3600",
     [](std::string_view v, Settings& s) { return numberIn(v, 0, 3600, s.soundRestSeconds); }},
    {"MALVIX_SOUND_BUFFER", "256, 512, 1024, 2048 or 4096 samples",
     [](std::string_view v, Settings& s) {
       int samples = 0;
       static_assert(card::kFewestBufferSamples == 256 && card::kMostBufferSamples == 4096);
       // samples & (samples - 1) is zero only for powers of two: 1024 passes, while 1000, inside
       // the range, is refused.
       if (!numberIn(v, card::kFewestBufferSamples, card::kMostBufferSamples, samples) ||
           (samples & (samples - 1)) != 0)
         return false;
       s.soundBufferSamples = samples;
       return true;
     }},
    {"MALVIX_SAVE_AS", "a file name",
     [](std::string_view v, Settings& s) {
       // Any text is taken; applySetting with an empty value clears saveAs, while readSettings
       // never passes one.
       s.saveAs = v;
       return true;
     }},
};

}  // namespace

std::string applySetting(Settings& s, std::string_view name, std::string_view value) {
  for (const Setting& setting : kSettings) {
    if (name != setting.name) continue;
    if (setting.apply(value, s)) return {};
    return std::string("must be ") + setting.accepted;
  }
  return "is not a setting";
}

std::optional<Settings> readSettings(const SettingLookup& lookup, std::string& error) {
  Settings s;
  for (const Setting& setting : kSettings) {
    const char* value = lookup(setting.name);
    // An unset or empty variable keeps the default in Settings and never reaches applySetting.
    if (value == nullptr || *value == '\0') continue;
    if (const std::string refused = applySetting(s, setting.name, value); !refused.empty()) {
      // MALVIX_SCALE=9, for example, gives "MALVIX_SCALE must be a whole number from 1 to 8, not
      // '9'".
      error = std::string(setting.name) + " " + refused + ", not '" + value + "'";
      return std::nullopt;
    }
  }
  return s;
}

std::optional<Settings> readSettings(std::string& error) {
  // The settings are read once, before any thread of the program starts.
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before other threads start
  return readSettings([](const char* name) { return std::getenv(name); }, error);
}

}  // namespace host
