// The host settings: what the user chose, in the environment and on the
// command line. What the start learns beside them (the file's whole
// length, the journal, the package's folders) is in StartFacts
// (host/settings/start_facts.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine_config.hpp"

namespace host {

struct Settings {
  pc::MachineConfig machine;
  // Window scale (the window is 640 * scale by 480 * scale at 4:3); 0 picks
  // the largest that fits the display, at most 2.
  int scale = 0;
  bool fullscreen = false;
  // A line in the wave area at the sample being heard while the editor
  // plays.
  bool playCursor = true;
  // The view jumps on when the sample being heard leaves it (the window
  // clicks the scroll bar's track); F switches it in the window.
  bool follow = false;
  // The sound card rests (closed, so the process sleeps) once the speaker
  // has been silent this many seconds with no recording playing; 0: never.
  int soundRestSeconds = 5;
  // Samples in each of the sound card's buffers; 0: the sound output's own
  // default. Longer buffers wake the process less often while it plays and
  // delay the sound more.
  int soundBufferSamples = 0;
  // The voice file the program edits, as the host names it: the program
  // opens C:ZAR.VOI, the file of that name in the directory it starts in.
  // Copies are saved beside it (its name with -edited, or -recovered on a
  // signal, before the extension). The command line will set it.
  std::string input = "ZAR.VOI";
  // Where Ctrl+S saves a copy instead (a .wav name as sound); empty: beside
  // the input.
  std::string saveAs;
};

// Looks up one variable by name; nullptr when it is not set.
using SettingLookup = std::function<const char*(const char*)>;

// Reads MALVIX_MEMORY_KB, MALVIX_MOUSE, MALVIX_CPU, MALVIX_SCALE,
// MALVIX_FULLSCREEN, MALVIX_PLAY_CURSOR, MALVIX_FOLLOW, MALVIX_SOUND_REST, MALVIX_SOUND_BUFFER and
// MALVIX_SAVE_AS. Every setting
// follows one rule: unset or empty means the default; any other value must be one the setting
// accepts. On a value it does not accept, returns nullopt and sets `error` to one line naming the
// setting, its accepted values and the value given.
std::optional<Settings> readSettings(std::string& error);

// Sets the setting of variable `name` (MALVIX_SCALE, ...) in `s` to
// `value`, by the same rule: an empty string when it is taken, otherwise
// why not ("must be a whole number from 1 to 8"). The command line's
// options use it, so that an option and its variable take the same values.
std::string applySetting(Settings& s, std::string_view name, std::string_view value);
std::optional<Settings> readSettings(const SettingLookup& lookup, std::string& error);

}  // namespace host
