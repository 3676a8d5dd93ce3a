/*
 * Lays out a box's text: boxText takes it a newline at a time and cuts each line with breakPoint
 * until nothing of it is left, putting a newline between the pieces and keeping the text's own
 * newlines.
 */
#include "host/session/box_text.hpp"

namespace host {
namespace {

bool continuation(char c) {
  // A UTF-8 continuation byte (10xxxxxx), which never starts a character, so it is never counted
  // and never cut before.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The bytes of `line` that hold at most `width` characters, and where to
// break it within them.
std::size_t breakPoint(std::string_view line, std::size_t width) {
  std::size_t end = 0;
  for (std::size_t characters = 0; end < line.size(); ++end) {
    if (continuation(line[end])) continue;
    // Stops at the lead byte of character width+1. With width 5, "ab cdefg" stops at byte 5 ('e'),
    // and the space at byte 2 makes the cut 3, so "ab " ends the first line.
    if (characters == width) break;
    ++characters;
  }
  if (end == line.size()) return end;
  const std::size_t separator = line.substr(0, end).find_last_of("/ ");
  // A separator at byte 0 is passed over, so a cut always leaves something on the line.
  return separator != std::string_view::npos && separator > 0 ? separator + 1 : end;
}

}  // namespace

std::string boxText(std::string_view text, std::size_t width) {
  std::string out;
  out.reserve(text.size() + text.size() / width + 1);
  while (true) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    while (true) {
      const std::size_t cut = breakPoint(line, width);
      out.append(line.substr(0, cut));
      line.remove_prefix(cut);
      if (line.empty()) break;
      out += '\n';
    }
    if (newline == std::string_view::npos) return out;
    out += '\n';
    text.remove_prefix(newline + 1);
  }
}

}  // namespace host
