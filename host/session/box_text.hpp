// A message box's text laid out for the box: SDL sizes a box to its
// longest line, so that one long path would make a box wider than any
// screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// The widest line a box is given, in characters.
inline constexpr std::size_t kBoxLineWidth = 72;

// `text` with each line longer than `width` characters (UTF-8) broken
// into lines of at most `width`: after the last '/' or space that leaves
// something on the line, else after `width` characters, never inside a
// character.
std::string boxText(std::string_view text, std::size_t width = kBoxLineWidth);

}  // namespace host
