// The fonts built into the virtual PC: two stroked fonts for the graphics
// library (triplex and small) kept as binary font images, and the bitmap
// fonts of the display adapter (8 x 14 for the text console, 8 x 8 for the
// graphics library's default font) in code page 437 order.
//
// All of them are converted at build time by tools/fontgen from the fonts
// installed on the build machine; the generated source defines the arrays
// declared here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pc {

// Stroked font images, linked in. Each holds its own total size in its
// header; the *_size constants give the same number for callers that want
// to bound the parser. The images keep the names the program registers
// them by, the graphics library's own, and their sizes follow them.
// NOLINTBEGIN(readability-identifier-naming)
extern const unsigned char triplex_font_far[];
extern const unsigned char small_font_far[];
extern const std::size_t triplex_font_far_size;
extern const std::size_t small_font_far_size;
// NOLINTEND(readability-identifier-naming)

// Bitmap fonts, indexed by character code, one byte per row from the top;
// bit 7 is the leftmost pixel.
extern const unsigned char kConsoleFont8x14[256][14];
extern const unsigned char kDefaultFont8x8[256][8];

// Layout of a stroked font image; all multi-byte numbers are little-endian.
//
//   0  4 bytes  magic "MVSF"
//   4  1 byte   format version (kStrokeImageVersion)
//   5  1 byte   font id (kTriplexFontId, kSmallFontId)
//   6  1 byte   first character code (32)
//   7  1 byte   number of glyphs (95)
//   8  1 byte   cap height, font units above the baseline
//   9  1 byte   descent, font units below the baseline
//  10  2 bytes  reserved, zero
//  12  4 bytes  total size of the image in bytes
//  16  2 bytes per glyph: offset of the glyph's record from the image start
//
// Glyph record: left bearing (int8), right bearing (int8), number of strokes
// (uint8), then per stroke the number of points (uint8, at least 1) followed
// by that many (x, y) pairs of int8. x grows to the right, y downward, and the
// baseline is y = 0, so capitals reach up to y = -capHeight.
namespace stroke_image {
inline constexpr std::array<unsigned char, 4> kMagic = {'M', 'V', 'S', 'F'};
inline constexpr unsigned char kVersion = 1;
inline constexpr int kFirstCode = 32;
inline constexpr int kGlyphCount = 95;
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kDirectorySize = std::size_t{2} * kGlyphCount;
}  // namespace stroke_image

inline constexpr int kTriplexFontId = 1;
inline constexpr int kSmallFontId = 2;

// A glyph in font units: x right, y down, baseline y = 0. The advance is
// right - left; x coordinates of the strokes lie in the same frame as the
// bearings.
struct StrokeGlyph {
  int left = 0;
  int right = 0;
  std::vector<std::vector<std::pair<int, int>>> strokes;
};

// A parsed stroked font; glyphs[c - 32] is the glyph for character code c.
struct StrokeFont {
  int id = 0;
  int capHeight = 0;
  int descent = 0;
  std::array<StrokeGlyph, 95> glyphs;
};

// Parses a linked-in font image; nullopt when the bytes are not a valid
// image of this format (bad magic, version, sizes, truncated). Reads no more
// than maxBytes bytes.
std::optional<StrokeFont> parseStrokeFontImage(const unsigned char* image, std::size_t maxBytes);

}  // namespace pc
