// The real window: shows the machine's screen, feeds it the keyboard and
// the mouse, and runs the program until it ends.
#pragma once

#include <functional>

#include "host/picture/play_cursor.hpp"
#include "host/settings/settings.hpp"
#include "platform/host_port.hpp"

namespace host {

// Opens the window, runs `entry` on the machine behind `port` on a thread of its own and
// presents the screen until the program ends; returns the program's exit
// status. Without a display, says so in one line on standard error and
// returns 1 without running the program.
// `closingLinesRow`: the text row (from 0) of the program's closing screen
// where the work keeper's two lines go, below the program's own.
// `cursor`: where the play cursor comes from; null for none.
int runInWindow(pc::HostPort& port, const Settings& settings, const std::function<void()>& entry,
                int closingLinesRow, const PlayCursorSource* cursor = nullptr);

}  // namespace host
