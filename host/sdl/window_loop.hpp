// The real window: shows the machine's screen, feeds it the keyboard and
// the mouse, and runs the program until it ends.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/controls/control_places.hpp"
#include "host/settings/settings.hpp"
#include "host/settings/start_facts.hpp"
#include "platform/host_port.hpp"

namespace host {

// `facts`: what the start learnt (the file whole, the journal, the
// package's folders), for the session.
// Opens the window, runs `entry` on the machine behind `port` on a thread of its own and
// presents the screen until the program ends; returns the program's exit
// status. Without a display, says so in one line on standard error and
// returns 1 without running the program. The play cursor shows where the
// port reports the player (HostPort::playerPosition).
// `closingLinesRow`: the text row (from 0) of the program's closing screen
// where the work keeper's two lines go, below the program's own.
// `controls`: where the editor's controls stand, which keys and the wheel
// click (and the view following the sound, Settings::follow).
// `fileToOpen`, when given, gets the file the user chose to open next
// (Ctrl+O, a file dropped on the window), for which the program ended.
int runInWindow(pc::HostPort& port, const Settings& settings, const StartFacts& facts,
                const std::function<void()>& entry, int closingLinesRow,
                const ControlPlaces& controls, std::optional<std::string>* fileToOpen = nullptr);

}  // namespace host
