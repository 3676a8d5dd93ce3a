// fontgen: converts the fonts installed on the build machine into the fonts
// built into the virtual PC, written out as one C++ source file.
//
//   fontgen TRIPLEX.jhf SMALL.jhf CONSOLE8x14.psf DEFAULT8x8.psf OUT.cpp
//
// The stroked fonts come from Hershey glyph files (.jhf) and become font
// images in our own format (described in platform/fonts.hpp). The bitmap
// fonts come from uncompressed PSF1 console fonts and are rearranged into
// code page 437 order through the fonts' unicode tables.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/fonts.hpp"

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------
// Hershey glyph files.
//
// Each record is a 5-column glyph number, a 3-column count of coordinate
// pairs and then the pairs: two characters each, whose values minus 'R' are x
// and y. The first pair holds the left and right bearings; " R" lifts the
// pen. y grows downward, the baseline is at +9 and capitals reach up to -12.
// Long records may be wrapped onto following lines.

constexpr int kHersheyBaseline = 9;

struct Glyph {
  int left = 0;
  int right = 0;
  std::vector<std::vector<std::pair<int, int>>> strokes;
};

std::vector<Glyph> readHershey(const std::string& path) {
  std::istringstream in(readFile(path));
  std::vector<Glyph> glyphs;
  std::string line;
  auto nextLine = [&](std::string& out) {
    if (!std::getline(in, out)) return false;
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
    return true;
  };
  while (nextLine(line)) {
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (line.size() < 8) fail((path + ": short record: ").append(line));
    const int pairs = std::stoi(line.substr(5, 3));
    if (pairs < 1) fail((path + ": record without bearings: ").append(line));
    std::string data = line.substr(8);
    std::string more;
    while (data.size() < 2 * static_cast<std::size_t>(pairs)) {
      if (!nextLine(more)) fail(path + ": file ends inside a record");
      data += more;
    }
    Glyph g;
    g.left = data[0] - 'R';
    g.right = data[1] - 'R';
    std::vector<std::pair<int, int>> stroke;
    for (int i = 1; i < pairs; ++i) {
      const char cx = data[2 * static_cast<std::size_t>(i)];
      const char cy = data[2 * static_cast<std::size_t>(i) + 1];
      if (cx == ' ' && cy == 'R') {
        if (!stroke.empty()) g.strokes.push_back(std::move(stroke));
        stroke.clear();
        continue;
      }
      stroke.emplace_back(cx - 'R', cy - 'R' - kHersheyBaseline);
    }
    if (!stroke.empty()) g.strokes.push_back(std::move(stroke));
    glyphs.push_back(std::move(g));
  }
  return glyphs;
}

// Builds a font image from the glyphs of character codes 32..126, which the
// Hershey files list first and in order.
std::vector<unsigned char> buildStrokeImage(const std::vector<Glyph>& all, int fontId,
                                            const std::string& source) {
  namespace si = pc::stroke_image;
  if (all.size() < static_cast<std::size_t>(si::kGlyphCount))
    fail(source + ": fewer than 95 glyphs");
  const std::vector<Glyph> glyphs(all.begin(), all.begin() + si::kGlyphCount);

  // Cap height from the top of 'H'; descent from the lowest point of any glyph.
  int capTop = 0;
  for (const auto& stroke : glyphs['H' - si::kFirstCode].strokes)
    for (const auto& [x, y] : stroke) capTop = std::min(capTop, y);
  int descent = 0;
  for (const auto& g : glyphs)
    for (const auto& stroke : g.strokes)
      for (const auto& [x, y] : stroke) descent = std::max(descent, y);
  if (capTop >= 0 || -capTop > 255 || descent > 255) fail(source + ": odd vertical metrics");

  std::vector<unsigned char> out(si::kHeaderSize + si::kDirectorySize, 0);
  std::copy(si::kMagic.begin(), si::kMagic.end(), out.begin());
  out[4] = si::kVersion;
  out[5] = static_cast<unsigned char>(fontId);
  out[6] = static_cast<unsigned char>(si::kFirstCode);
  out[7] = static_cast<unsigned char>(si::kGlyphCount);
  out[8] = static_cast<unsigned char>(-capTop);
  out[9] = static_cast<unsigned char>(descent);

  auto s8 = [&](int v) {
    if (v < -128 || v > 127) fail(source + ": coordinate out of range");
    out.push_back(static_cast<unsigned char>(v & 0xFF));
  };
  auto u8 = [&](std::size_t v) {
    if (v > 255) fail(source + ": too many strokes or points in a glyph");
    out.push_back(static_cast<unsigned char>(v));
  };
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const std::size_t offset = out.size();
    if (offset > 0xFFFF) fail(source + ": image too large");
    out[si::kHeaderSize + 2 * i] = static_cast<unsigned char>(offset & 0xFF);
    out[si::kHeaderSize + 2 * i + 1] = static_cast<unsigned char>(offset >> 8);
    const Glyph& g = glyphs[i];
    if (g.right < g.left) fail(source + ": glyph with negative advance");
    s8(g.left);
    s8(g.right);
    u8(g.strokes.size());
    for (const auto& stroke : g.strokes) {
      u8(stroke.size());
      for (const auto& [x, y] : stroke) {
        s8(x);
        s8(y);
      }
    }
  }
  const std::size_t total = out.size();
  for (int b = 0; b < 4; ++b) out[12 + static_cast<std::size_t>(b)] = (total >> (8 * b)) & 0xFF;
  return out;
}

// ---------------------------------------------------------------------------
// PSF1 console fonts and code page 437.

// Unicode code points of code page 437; 0 for code 0, which has no symbol.
// Codes 1..31 and 127 are the graphic symbols the PC's character generator
// shows for them.
constexpr std::uint16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Reads a PSF1 font with a unicode table and returns its glyphs in code page
// 437 order, each glyphHeight bytes; codes the font has no glyph for are blank.
std::vector<std::vector<unsigned char>> readPsfAsCp437(const std::string& path, int glyphHeight) {
  const std::string raw = readFile(path);
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  if (raw.size() < 4 || p[0] != 0x36 || p[1] != 0x04) fail(path + ": not a PSF1 font");
  const int mode = p[2];
  const int charSize = p[3];
  if (charSize != glyphHeight) fail(path + ": unexpected glyph height");
  if ((mode & 0x02) == 0) fail(path + ": font has no unicode table");
  const std::size_t count = (mode & 0x01) ? 512 : 256;
  const std::size_t bitmapsEnd = 4 + count * static_cast<std::size_t>(charSize);
  if (raw.size() < bitmapsEnd) fail(path + ": truncated glyph data");

  // Unicode table: per glyph, a list of 16-bit code points, then optional
  // combining sequences each introduced by 0xFFFE, ended by 0xFFFF. Only the
  // single code points name the glyph on their own.
  std::vector<int> glyphOf(0x10000, -1);
  std::size_t glyph = 0;
  bool inSequence = false;
  for (std::size_t pos = bitmapsEnd; pos + 1 < raw.size() && glyph < count; pos += 2) {
    const unsigned u = p[pos] | unsigned{p[pos + 1]} << 8;
    if (u == 0xFFFF) {
      ++glyph;
      inSequence = false;
    } else if (u == 0xFFFE) {
      inSequence = true;
    } else if (!inSequence && glyphOf[u] < 0) {
      glyphOf[u] = static_cast<int>(glyph);
    }
  }
  if (glyph < count) fail(path + ": truncated unicode table");

  std::vector<std::vector<unsigned char>> out(256, std::vector<unsigned char>(charSize, 0));
  for (std::size_t code = 1; code < 256; ++code) {
    const int g = glyphOf[kCp437[code]];
    if (g < 0) continue;
    const unsigned char* bits = p + 4 + static_cast<std::size_t>(g) * charSize;
    std::copy(bits, bits + charSize, out[code].begin());
  }
  return out;
}

// ---------------------------------------------------------------------------
// Output.

void writeBytes(std::ostream& out, const std::vector<unsigned char>& bytes) {
  char buf[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    std::snprintf(buf, sizeof buf, " 0x%02X,", bytes[i]);
    out << buf;
  }
  out << "\n";
}

void writeStrokeImage(std::ostream& out, const char* name, const std::vector<unsigned char>& img) {
  out << "extern const unsigned char " << name << "[] = {";
  writeBytes(out, img);
  out << "};\nextern const std::size_t " << name << "_size = " << img.size() << ";\n\n";
}

void writeBitmapFont(std::ostream& out, const char* name, int height,
                     const std::vector<std::vector<unsigned char>>& glyphs) {
  out << "extern const unsigned char " << name << "[256][" << height << "] = {\n";
  char buf[8];
  for (std::size_t code = 0; code < glyphs.size(); ++code) {
    out << "    {";
    for (std::size_t row = 0; row < glyphs[code].size(); ++row) {
      std::snprintf(buf, sizeof buf, "0x%02X", glyphs[code][row]);
      out << (row ? ", " : "") << buf;
    }
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(code & 0xFF));
    out << "},  // " << buf << "\n";
  }
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: fontgen TRIPLEX.jhf SMALL.jhf CONSOLE8x14.psf DEFAULT8x8.psf OUT.cpp\n");
    return 2;
  }
  try {
    const auto triplex = buildStrokeImage(readHershey(argv[1]), pc::kTriplexFontId, argv[1]);
    const auto small = buildStrokeImage(readHershey(argv[2]), pc::kSmallFontId, argv[2]);
    const auto console = readPsfAsCp437(argv[3], 14);
    const auto defaultFont = readPsfAsCp437(argv[4], 8);

    std::ostringstream out;
    out << "// Generated by tools/fontgen; do not edit.\n"
           "// Stroked fonts from the Hershey fonts (see NOTICE); bitmap fonts from\n"
           "// the console fonts of console-setup, in code page 437 order.\n"
           "#include \"platform/fonts.hpp\"\n\n"
           "namespace pc {\n\n";
    writeStrokeImage(out, "triplex_font_far", triplex);
    writeStrokeImage(out, "small_font_far", small);
    writeBitmapFont(out, "kConsoleFont8x14", 14, console);
    writeBitmapFont(out, "kDefaultFont8x8", 8, defaultFont);
    out << "}  // namespace pc\n";

    // Write to a temporary name first so an interrupted run leaves no
    // half-written source behind that looks up to date.
    const std::string target = argv[5];
    const std::string temp = target + ".tmp";
    {
      std::ofstream file(temp, std::ios::binary | std::ios::trunc);
      file << out.str();
      if (!file.flush()) fail("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) fail("cannot rename " + temp);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fontgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
