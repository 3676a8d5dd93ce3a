// The display adapter: an 80 x 25 text mode with 8 x 14 character cells and
// a 640 x 350 graphics mode in 16 colours, both on the same 640 x 350
// screen. The program draws through the console and the graphics library;
// the host reads the picture back to present it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/picture_notifier.hpp"

namespace pc {

enum class VideoMode { kText, kGraphics };

struct TextCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

// The standard EGA palette, 0x00RRGGBB.
inline constexpr std::array<uint32_t, 16> kEgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

class Video {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 350;
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kCellWidth = 8;
  static constexpr int kCellHeight = 14;

  explicit Video(PictureNotifier* notifier = nullptr) : notifier_(notifier) {
    setMode(VideoMode::kText);
  }

  // --- for the host, any thread: each takes the adapter's lock ---
  struct State {
    VideoMode mode;
    // Counts the changes of the screen.
    uint64_t generation;
  };
  State state() const;
  // Renders the screen as 0x00RRGGBB pixels, kWidth x kHeight, and says
  // which mode and generation the picture shows. In text mode the cursor is
  // drawn when `cursorOn`.
  State renderLocked(uint32_t* out, bool cursorOn) const;
  // Renders only the cell of the text cursor, with the cursor when
  // `cursorOn`, into a picture of this screen rendered before, and sets the
  // cell's column and row: only while the screen is in text mode at
  // `generation` (false, and nothing drawn, otherwise).
  bool renderCursorCellLocked(uint32_t* out, bool cursorOn, uint64_t generation, int& column,
                              int& row) const;
  // The text cells and graphics pixels as they stand.
  struct Contents {
    VideoMode mode;
    std::array<std::array<TextCell, kColumns>, kRows> text;
    std::array<std::array<uint8_t, kWidth>, kHeight> pixels;
    // The text on one row (from 0), trailing blanks removed.
    std::string textRow(int row) const { return rowText(text[row]); }
  };
  void copy(Contents& out) const;
  // Writes `text` in text mode from (column, row) on, cut at the row's end,
  // in `attribute`; false, and nothing written, in graphics mode. For a
  // host's own lines on the program's text screen.
  bool writeText(int column, int row, std::string_view text, uint8_t attribute);

  // --- under the lock: the console and the graphics library take it once
  // per drawing call; tests that draw on their own thread may read these
  // without it ---
  VideoMode mode() const { return mode_; }
  // Setting a mode clears its screen, as the adapter's mode set does.
  void setMode(VideoMode mode);
  void changed() {
    ++generation_;
    if (notifier_) notifier_->changed();
  }
  uint64_t generation() const { return generation_; }

  TextCell& cell(int column, int row) { return text_[row][column]; }
  const TextCell& cell(int column, int row) const { return text_[row][column]; }
  int cursorColumn() const { return cursorColumn_; }
  int cursorRow() const { return cursorRow_; }
  void setCursor(int column, int row);

  // Graphics pixels hold palette indices 0..15; writes outside the screen
  // are clipped.
  void plot(int x, int y, uint8_t colour) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    pixels_[y][x] = colour & 0x0F;
  }
  uint8_t pixel(int x, int y) const { return pixels_[y][x]; }
  void clearPixels() {
    for (auto& row : pixels_) row.fill(0);
  }

  // Renders the screen as 0x00RRGGBB pixels, kWidth x kHeight. In text mode
  // the cursor is drawn when `cursorOn`.
  void render(uint32_t* out, bool cursorOn) const;

  // The text on one row of the text screen (from 0), trailing blanks
  // removed.
  std::string textRow(int row) const { return rowText(text_[row]); }
  // The characters of `cells`, trailing blanks removed.
  static std::string rowText(const std::array<TextCell, kColumns>& cells);

 private:
  // Only the drawing services hold the adapter's lock by hand; hosts read
  // through the locked calls above.
  friend class Console;
  friend class Graphics;
  std::mutex& lock() const { return lock_; }

  // One cell of the text screen, with the cursor when `cursorOn` and the
  // cursor is there.
  void renderCell(uint32_t* out, bool cursorOn, int column, int row) const;

  mutable std::mutex lock_;
  PictureNotifier* notifier_;
  VideoMode mode_ = VideoMode::kText;
  uint64_t generation_ = 1;
  std::array<std::array<TextCell, kColumns>, kRows> text_{};
  int cursorColumn_ = 0;
  int cursorRow_ = 0;
  std::array<std::array<uint8_t, kWidth>, kHeight> pixels_{};
};

}  // namespace pc
