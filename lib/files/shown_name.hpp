// A file's name as it is shown to the user: on a line of standard output
// or error, in a message box, in a title.
#pragma once

#include <string>
#include <string_view>

namespace malvix::files {

// `name` with what could forge a line or upset a terminal or a box written
// out as text: a newline as \n, a tab as \t, a carriage return as \r, any
// other control character (C0, DEL, and the C1 characters U+0080 to
// U+009F) and any byte that is not part of valid UTF-8 as \xHH. Everything
// else, spaces and backslashes too, stands as it is.
std::string shownName(std::string_view name);

}  // namespace malvix::files
