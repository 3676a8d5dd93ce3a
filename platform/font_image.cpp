// Reading the stroked font images that tools/fontgen links into the program.
// The parser trusts nothing in the image: every offset and count is checked
// against the image's declared size, and that size against the caller's bound.
#include <algorithm>

#include "platform/fonts.hpp"

namespace pc {

namespace {

// A bounds-checked cursor over the image bytes.
class Reader {
 public:
  Reader(const unsigned char* data, std::size_t size, std::size_t pos)
      : data_(data), size_(size), pos_(pos) {}

  // Reads one unsigned byte (0 to 255) and advances. It returns false at the end of the window,
  // which the caller sets to the image's declared total, so no glyph read runs past it.
  bool u8(int& out) {
    if (pos_ >= size_) return false;
    out = data_[pos_++];
    return true;
  }
  // Reads a byte as two's-complement signed: 0xFE gives 254, then 254 - 256 = -2, while 0x7F stays
  // 127.
  bool s8(int& out) {
    if (pos_ >= size_) return false;
    const int v = data_[pos_++];
    out = v >= 128 ? v - 256 : v;
    return true;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_;
};

// Little-endian: bytes 0x34, 0x12 give 0x1234.
std::size_t u16At(const unsigned char* p) {
  return std::size_t{p[0]} | std::size_t{p[1]} << 8;
}

std::size_t u32At(const unsigned char* p) {
  return std::size_t{p[0]} | std::size_t{p[1]} << 8 | std::size_t{p[2]} << 16 |
         std::size_t{p[3]} << 24;
}

// Fills one glyph from the cursor: the bearings, then each stroke's point list. It returns false
// on any short read, on a right bearing left of the left one, or on a stroke with no points. A
// glyph with zero strokes is accepted.
bool readGlyph(Reader& in, StrokeGlyph& glyph) {
  int strokeCount = 0;
  if (!in.s8(glyph.left) || !in.s8(glyph.right) || !in.u8(strokeCount)) return false;
  if (glyph.right < glyph.left) return false;
  glyph.strokes.resize(static_cast<std::size_t>(strokeCount));
  for (auto& stroke : glyph.strokes) {
    int pointCount = 0;
    if (!in.u8(pointCount) || pointCount == 0) return false;
    stroke.resize(static_cast<std::size_t>(pointCount));
    for (auto& [x, y] : stroke) {
      if (!in.s8(x) || !in.s8(y)) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<StrokeFont> parseStrokeFontImage(const unsigned char* image, std::size_t maxBytes) {
  using namespace stroke_image;  // NOLINT(google-build-using-namespace): the image's own fields
  // 206 bytes: the 16-byte header plus 95 two-byte directory entries; every glyph record must
  // start at or after this.
  constexpr std::size_t kGlyphsStart = kHeaderSize + kDirectorySize;
  // maxBytes must cover the header before any header byte is read.
  if (image == nullptr || maxBytes < kHeaderSize) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), image)) return std::nullopt;
  if (image[4] != kVersion) return std::nullopt;
  if (image[6] != kFirstCode || image[7] != kGlyphCount) return std::nullopt;
  if (image[10] != 0 || image[11] != 0) return std::nullopt;
  const std::size_t total = u32At(image + 12);
  // The declared size must hold the directory and fit inside the caller's bound, so reads limited
  // by total stay within maxBytes.
  if (total < kGlyphsStart || total > maxBytes) return std::nullopt;

  StrokeFont font;
  font.id = image[5];
  font.capHeight = image[8];
  font.descent = image[9];
  if (font.id == 0 || font.capHeight == 0) return std::nullopt;

  for (int i = 0; i < kGlyphCount; ++i) {
    const std::size_t offset = u16At(image + kHeaderSize + 2 * static_cast<std::size_t>(i));
    if (offset < kGlyphsStart || offset >= total) return std::nullopt;
    Reader in(image, total, offset);
    if (!readGlyph(in, font.glyphs[static_cast<std::size_t>(i)])) return std::nullopt;
  }
  return font;
}

}  // namespace pc
