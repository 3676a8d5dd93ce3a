// The host settings from the environment: one rule for every setting.
#include "host/settings/settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// One row of the table: a single environment variable, the value it is set to, and what
// readSettings must give back for it.
struct Case {
  const char* name;
  // An empty string here is a variable that is present but empty, which the table expects to act
  // exactly as if it were unset.
  const char* value;
  // True when readSettings must return settings; false when it must return nothing and fill the
  // error line.
  bool accepted;
  // For an accepted value: the settings it gives, as "memory mouse cpu8086
  // scale fullscreen [save-as NAME] [rest SECONDS, when not 5] [buffer
  // SAMPLES, when set] [follow]"; for a
  // refused one: the error line.
  const char* expected;
};

// The words come in a fixed order, and each optional tail part appears only when its setting is
// off its default, so a run with nothing set reads "640 mouse 80286 0 window". For example,
// MALVIX_SOUND_REST=0 leaves soundRestSeconds at 0 rather than 5, so " rest 0" is appended.
std::string describe(const host::Settings& s) {
  return std::to_string(s.machine.memoryKb) + " " + (s.machine.mousePresent ? "mouse" : "nomouse") +
         " " + (s.machine.cpu8086 ? "8086" : "80286") + " " + std::to_string(s.scale) + " " +
         (s.fullscreen ? "full" : "window") + (s.saveAs.empty() ? "" : " save-as " + s.saveAs) +
         (s.soundRestSeconds == 5 ? "" : " rest " + std::to_string(s.soundRestSeconds)) +
         (s.soundBufferSamples == 0 ? "" : " buffer " + std::to_string(s.soundBufferSamples)) +
         (s.follow ? " follow" : "");
}

// Each row sets one variable alone, so every other setting in its expected string is the default;
// changing any default means changing every accepted row.
const Case kCases[] = {
    // Empty means unset, for every setting.
    {"MALVIX_MEMORY_KB", "", true, "640 mouse 80286 0 window"},
    {"MALVIX_MOUSE", "", true, "640 mouse 80286 0 window"},
    {"MALVIX_CPU", "", true, "640 mouse 80286 0 window"},
    {"MALVIX_SCALE", "", true, "640 mouse 80286 0 window"},
    {"MALVIX_FULLSCREEN", "", true, "640 mouse 80286 0 window"},
    {"MALVIX_SAVE_AS", "", true, "640 mouse 80286 0 window"},
    // Every accepted value.
    {"MALVIX_MEMORY_KB", "1", true, "1 mouse 80286 0 window"},
    {"MALVIX_MEMORY_KB", "640", true, "640 mouse 80286 0 window"},
    {"MALVIX_MOUSE", "none", true, "640 nomouse 80286 0 window"},
    {"MALVIX_MOUSE", "present", true, "640 mouse 80286 0 window"},
    {"MALVIX_CPU", "8086", true, "640 mouse 8086 0 window"},
    {"MALVIX_CPU", "80286", true, "640 mouse 80286 0 window"},
    {"MALVIX_SCALE", "3", true, "640 mouse 80286 3 window"},
    {"MALVIX_FULLSCREEN", "1", true, "640 mouse 80286 0 full"},
    {"MALVIX_FULLSCREEN", "0", true, "640 mouse 80286 0 window"},
    {"MALVIX_SAVE_AS", "out/take 1.wav", true, "640 mouse 80286 0 window save-as out/take 1.wav"},
    {"MALVIX_SOUND_REST", "0", true, "640 mouse 80286 0 window rest 0"},
    {"MALVIX_SOUND_REST", "3600", true, "640 mouse 80286 0 window rest 3600"},
    {"MALVIX_SOUND_REST", "3601", false,
     "MALVIX_SOUND_REST must be a number of seconds from 0 (never) to 3600, not '3601'"},
    {"MALVIX_SOUND_BUFFER", "", true, "640 mouse 80286 0 window"},
    {"MALVIX_SOUND_BUFFER", "256", true, "640 mouse 80286 0 window buffer 256"},
    {"MALVIX_SOUND_BUFFER", "4096", true, "640 mouse 80286 0 window buffer 4096"},
    {"MALVIX_SOUND_BUFFER", "128", false,
     "MALVIX_SOUND_BUFFER must be 256, 512, 1024, 2048 or 4096 samples, not '128'"},
    {"MALVIX_SOUND_BUFFER", "1000", false,
     "MALVIX_SOUND_BUFFER must be 256, 512, 1024, 2048 or 4096 samples, not '1000'"},
    {"MALVIX_SOUND_BUFFER", "8192", false,
     "MALVIX_SOUND_BUFFER must be 256, 512, 1024, 2048 or 4096 samples, not '8192'"},
    // Anything else names the setting, what it accepts and what it got.
    {"MALVIX_MEMORY_KB", "0", false,
     "MALVIX_MEMORY_KB must be a number of KiB from 1 to 640, not '0'"},
    {"MALVIX_MEMORY_KB", "641", false,
     "MALVIX_MEMORY_KB must be a number of KiB from 1 to 640, not '641'"},
    {"MALVIX_MEMORY_KB", " 64", false,
     "MALVIX_MEMORY_KB must be a number of KiB from 1 to 640, not ' 64'"},
    {"MALVIX_MEMORY_KB", "99999999999999999999", false,
     "MALVIX_MEMORY_KB must be a number of KiB from 1 to 640, not '99999999999999999999'"},
    {"MALVIX_MOUSE", "yes", false, "MALVIX_MOUSE must be 'present' or 'none', not 'yes'"},
    {"MALVIX_CPU", "386", false, "MALVIX_CPU must be '8086' or '80286', not '386'"},
    {"MALVIX_SCALE", "2x", false, "MALVIX_SCALE must be a whole number from 1 to 8, not '2x'"},
    {"MALVIX_SCALE", "-1", false, "MALVIX_SCALE must be a whole number from 1 to 8, not '-1'"},
    {"MALVIX_FULLSCREEN", "yes", false,
     "MALVIX_FULLSCREEN must be '1' (full screen) or '0' (a window), not 'yes'"},
    {"MALVIX_FOLLOW", "", true, "640 mouse 80286 0 window"},
    {"MALVIX_FOLLOW", "1", true, "640 mouse 80286 0 window follow"},
    {"MALVIX_FOLLOW", "0", true, "640 mouse 80286 0 window"},
    {"MALVIX_FOLLOW", "on", false,
     "MALVIX_FOLLOW must be '1' (the view follows) or '0' (it stays), not 'on'"},
};

TEST(Settings, OneRuleForEverySetting) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + "='" + c.value + "'");
    // The environment holds only this row's name; any other name looked up is absent.
    const std::map<std::string, std::string> env{{c.name, c.value}};
    std::string error;
    // The lookup is passed in rather than read from the process, so no case touches the real
    // environment or leaks into the next.
    const auto settings = host::readSettings(
        [&](const char* name) {
          const auto it = env.find(name);
          // Absent names give nullptr; the pointer returned points into env, which outlives the
          // whole readSettings call.
          return it == env.end() ? nullptr : it->second.c_str();
        },
        error);
    // The error line is streamed so that a value refused when it should be accepted shows why.
    ASSERT_EQ(settings.has_value(), c.accepted) << error;
    // A single comparison covers both outcomes: the described settings when accepted, the error
    // line when refused.
    EXPECT_EQ(c.accepted ? describe(*settings) : error, c.expected);
  }
}

TEST(Settings, NothingSetGivesTheDefaults) {
  std::string error;
  // A lookup that never finds anything, so every setting is unset at once.
  const auto settings = host::readSettings([](const char*) { return nullptr; }, error);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(describe(*settings), "640 mouse 80286 0 window");
  // The input name is not part of describe, so its default, the bare name ZAR.VOI, is checked on
  // its own.
  EXPECT_EQ(settings->input, "ZAR.VOI");
}

}  // namespace
