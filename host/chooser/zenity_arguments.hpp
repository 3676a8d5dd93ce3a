// zenity's GTK file chooser: where the program is, and the command line that
// asks it for a request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/chooser/chooser_request.hpp"

namespace host::chooser {

// The executable regular file `program` in the first absolute folder of
// `searchPath` (a PATH value, folders between colons) that holds one; empty
// when none does. Relative folders are passed over: a chooser is never
// started from wherever the editor happens to run.
std::string findOnPath(std::string_view program, std::string_view searchPath);

// zenity's arguments after the program's name: --file-selection, --save
// for a save (without --confirm-overwrite: the editor's own save rules
// decide what a name may replace), --title, --filename with the folder and
// the proposed name (the folder alone, ending in '/', to open), a
// --file-filter for each filter, and --modal --attach with the parent
// window when there is one.
std::vector<std::string> zenityArguments(const ChooserRequest& request);

}  // namespace host::chooser
