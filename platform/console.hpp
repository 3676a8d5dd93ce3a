// The console behind the text routines: the current text attribute and the
// output of characters into the text screen's cells.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/video.hpp"

namespace pc {

class Console {
 public:
  explicit Console(Video& video) : video_(video) {}

  uint8_t attribute() const { return attribute_; }
  void setForeground(int colour);
  void setBackground(int colour);
  void clear();
  // 1-based column and row; positions outside the screen are ignored.
  void moveTo(int column, int row);
  void write(std::string_view text);
  // The cursor's 1-based column and row.
  int column() const;
  int row() const;

 private:
  void put(char c);  // under the video lock
  Video& video_;
  uint8_t attribute_ = 0x07;  // light grey on black
};

}  // namespace pc
