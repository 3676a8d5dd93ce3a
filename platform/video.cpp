/*
 * Keeps the adapter's text cells and palette-index pixels and renders them into 0x00RRGGBB
 * pictures for the host. Each change of the screen goes through changed(), which bumps the
 * generation, so a host that compares generations knows when its picture is stale.
 * renderCursorCellLocked relies on this to blink the cursor by redrawing one cell of an unchanged
 * text screen. The host calls take lock_ themselves; setMode, setCursor, render and renderCell do
 * not.
 */
#include "platform/video.hpp"

#include "platform/fonts.hpp"

namespace pc {

// Both the text cells and the pixels are cleared whichever mode is set. The single changed() at
// the end bumps the generation once.
void Video::setMode(VideoMode mode) {
  mode_ = mode;
  for (auto& row : text_) row.fill(TextCell{});
  clearPixels();
  cursorColumn_ = 0;
  cursorRow_ = 0;
  changed();
}

void Video::setCursor(int column, int row) {
  cursorColumn_ = column;
  cursorRow_ = row;
  changed();
}

void Video::render(uint32_t* out, bool cursorOn) const {
  if (mode_ == VideoMode::kGraphics) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) out[y * kWidth + x] = kEgaPalette[pixels_[y][x]];
    }
    return;
  }
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) renderCell(out, cursorOn, column, row);
  }
}

// The low nibble of the attribute picks the foreground and bits 4..6 the background; bit 7 is not
// used here. For example, 0x1E gives palette 14 on palette 1. Bit 0x80 of each font row is the
// cell's leftmost pixel.
void Video::renderCell(uint32_t* out, bool cursorOn, int column, int row) const {
  const TextCell& c = text_[row][column];
  const uint32_t fg = kEgaPalette[c.attr & 0x0F];
  const uint32_t bg = kEgaPalette[(c.attr >> 4) & 0x07];
  const bool cursorHere = cursorOn && column == cursorColumn_ && row == cursorRow_;
  for (int line = 0; line < kCellHeight; ++line) {
    uint8_t bits = kConsoleFont8x14[c.ch][line];
    // The cursor is the cell's two bottom scan lines, in the text colour.
    if (cursorHere && line >= kCellHeight - 2) bits = 0xFF;
    uint32_t* dst = out + (row * kCellHeight + line) * kWidth + column * kCellWidth;
    for (int bit = 0; bit < kCellWidth; ++bit) dst[bit] = (bits & (0x80 >> bit)) ? fg : bg;
  }
}

Video::State Video::state() const {
  std::lock_guard guard(lock_);
  return State{mode_, generation_};
}

Video::State Video::renderLocked(uint32_t* out, bool cursorOn) const {
  std::lock_guard guard(lock_);
  render(out, cursorOn);
  return State{mode_, generation_};
}

bool Video::renderCursorCellLocked(uint32_t* out, bool cursorOn, uint64_t generation, int& column,
                                   int& row) const {
  std::lock_guard guard(lock_);
  if (mode_ != VideoMode::kText || generation_ != generation) return false;
  column = cursorColumn_;
  row = cursorRow_;
  // setCursor takes any position, so a cursor off the screen still reports its place and returns
  // true, with nothing drawn.
  if (column >= 0 && column < kColumns && row >= 0 && row < kRows) {
    renderCell(out, cursorOn, column, row);
  }
  return true;
}

void Video::copy(Contents& out) const {
  std::lock_guard guard(lock_);
  out.mode = mode_;
  out.text = text_;
  out.pixels = pixels_;
}

bool Video::writeText(int column, int row, std::string_view text, uint8_t attribute) {
  std::lock_guard guard(lock_);
  if (mode_ != VideoMode::kText || row < 0 || row >= kRows || column < 0) return false;
  // Characters past the last column are dropped. A start column beyond the row writes nothing but
  // still counts as a change.
  for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) < kColumns; ++i) {
    text_[row][static_cast<std::size_t>(column) + i] =
        TextCell{static_cast<uint8_t>(text[i]), attribute};
  }
  changed();
  return true;
}

std::string Video::rowText(const std::array<TextCell, kColumns>& cells) {
  std::string s;
  for (const TextCell& c : cells) s.push_back(static_cast<char>(c.ch));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace pc
