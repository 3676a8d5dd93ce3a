/*
 * Writes characters at the video cursor into the text screen's cells with the current attribute.
 * Carriage return, line feed and backspace move the cursor, and the bell does nothing. Output
 * wraps at the last column and scrolls at the last row. Each public call takes the video lock,
 * while put expects it already held, and write tells the video only once per string.
 */
#include "platform/console.hpp"

#include <mutex>

#include "platform/api/conio.hpp"
#include "platform/dos.hpp"
#include "platform/runtime.hpp"

namespace pc {

void Console::setForeground(int colour) {
  // Keeps the background bits 0x70 and takes colour bits 0-3 and the blink bit 0x80: attribute
  // 0x17 with colour 0x8E gives 0x9E.
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 0x8F));
}

void Console::setBackground(int colour) {
  // Only colours 0 to 7 fit: colour 9 turns attribute 0x07 into 0x17.
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::clear() {
  std::lock_guard guard(video_.lock());
  for (int row = 0; row < Video::kRows; ++row) {
    for (int column = 0; column < Video::kColumns; ++column) {
      video_.cell(column, row) = TextCell{' ', attribute_};
    }
  }
  video_.setCursor(0, 0);
}

void Console::moveTo(int column, int row) {
  if (column < 1 || column > Video::kColumns || row < 1 || row > Video::kRows) return;
  std::lock_guard guard(video_.lock());
  // The video's cursor is 0-based.
  video_.setCursor(column - 1, row - 1);
}

int Console::column() const {
  std::lock_guard guard(video_.lock());
  return video_.cursorColumn() + 1;
}

int Console::row() const {
  std::lock_guard guard(video_.lock());
  return video_.cursorRow() + 1;
}

void Console::write(std::string_view text) {
  std::lock_guard guard(video_.lock());
  for (char c : text) put(c);
  video_.changed();
}

void Console::put(char c) {
  int column = video_.cursorColumn();
  int row = video_.cursorRow();
  switch (c) {
    case '\r':
      column = 0;
      break;
    case '\n':
      ++row;
      break;
    case '\b':
      if (column > 0) --column;
      break;
    case '\a':
      break;  // the bell is not sounded on this console
    default:
      video_.cell(column, row) = TextCell{static_cast<uint8_t>(c), attribute_};
      if (++column == Video::kColumns) {
        column = 0;
        ++row;
      }
  }
  // A line feed on the last row or a character in its last column brings row to kRows, so
  // everything scrolls up one line and the cursor stays on the last row.
  if (row == Video::kRows) {
    // Scroll the screen up by one line.
    for (int r = 1; r < Video::kRows; ++r) {
      for (int col = 0; col < Video::kColumns; ++col) video_.cell(col, r - 1) = video_.cell(col, r);
    }
    for (int col = 0; col < Video::kColumns; ++col) {
      video_.cell(col, Video::kRows - 1) = TextCell{' ', attribute_};
    }
    row = Video::kRows - 1;
  }
  video_.setCursor(column, row);
}

}  // namespace pc
