#include "lib/voice/file_kind.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace malvix::voice {

namespace {

bool at(std::span<const uint8_t> head, std::size_t offset, std::string_view magic) {
  if (head.size() < offset + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (head[offset + i] != static_cast<uint8_t>(magic[i])) return false;
  }
  return true;
}

// An MPEG audio frame header at `offset`: its length in bytes, with its
// version, layer and sample rate in `key` for matching the next frame; 0
// when the bytes there are not a valid header.
std::size_t mpegFrame(std::span<const uint8_t> head, std::size_t offset, uint32_t& key) {
  if (head.size() < offset + 4) return 0;
  const uint8_t b1 = head[offset + 1];
  const uint8_t b2 = head[offset + 2];
  if (head[offset] != 0xFF || (b1 & 0xE0) != 0xE0) return 0;  // the 11 bits of frame sync
  const unsigned version = (b1 >> 3) & 3;                     // 0: 2.5, 1: reserved, 2: 2, 3: 1
  const unsigned layer = (b1 >> 1) & 3;                       // 1: III, 2: II, 3: I, 0: reserved
  const unsigned bitrateIndex = b2 >> 4;
  const unsigned rateIndex = (b2 >> 2) & 3;
  const unsigned padding = (b2 >> 1) & 1;
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
    return 0;
  }
  // Kilobits a second, by [MPEG-1?][layer I, II, III][index].
  static constexpr std::array<std::array<std::array<uint16_t, 15>, 3>, 2> kBitrates = {{
      {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}},
      {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}},
  }};
  static constexpr std::array<uint32_t, 3> kRates = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const unsigned layerNumber = 4 - layer;  // 1, 2 or 3
  const uint32_t bitrate = kBitrates[mpeg1 ? 1 : 0][layerNumber - 1][bitrateIndex] * 1000u;
  const uint32_t rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  key = (version << 4) | (layer << 2) | rateIndex;
  if (layerNumber == 1) return (12 * bitrate / rate + padding) * 4;
  const uint32_t perFrame = (layerNumber == 3 && !mpeg1) ? 72 : 144;
  return perFrame * bitrate / rate + padding;
}

// Two MPEG audio frames in a row, alike, from the first byte: the frame
// sync alone (eleven bits set) would take many a voice file that begins
// with the line held high.
std::optional<std::string> mpegAudio(std::span<const uint8_t> head) {
  uint32_t first = 0;
  uint32_t second = 0;
  const std::size_t length = mpegFrame(head, 0, first);
  if (length == 0 || mpegFrame(head, length, second) == 0 || first != second) return std::nullopt;
  const unsigned layer = 4 - ((head[1] >> 1) & 3);
  if (layer == 3) return "MP3 audio";
  return "MPEG audio (layer " + std::string(layer == 1 ? "I" : "II") + ")";
}

}  // namespace

std::vector<uint8_t> headOfFile(int fd, std::size_t count) {
  std::vector<uint8_t> head(count);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, head.data() + got, count - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);
  return head;
}

std::optional<std::string> audioFormatOf(std::span<const uint8_t> head) {
  struct Magic {
    std::size_t offset;
    std::string_view bytes;
    std::size_t offset2;  // a second mark, where the first is shared
    std::string_view bytes2;
    const char* name;
  };
  static constexpr std::array kMagics = {
      Magic{0, "RIFF", 8, "WAVE", "WAV audio"},
      Magic{0, "RIFX", 8, "WAVE", "WAV audio (big-endian)"},
      Magic{0, "RF64", 8, "WAVE", "RF64 WAV audio"},
      Magic{0, "BW64", 8, "WAVE", "BW64 WAV audio"},
      Magic{0, "riff", 4, "\x2E\x91\xCF\x11", "Wave64 audio"},
      Magic{0, "FORM", 8, "AIFF", "AIFF audio"},
      Magic{0, "FORM", 8, "AIFC", "AIFF-C audio"},
      Magic{0, "FORM", 8, "8SVX", "8SVX audio"},
      Magic{0, "fLaC", 0, "", "FLAC audio"},
      Magic{0, "OggS", 4, std::string_view("\0", 1), "Ogg audio"},
      Magic{0, ".snd", 0, "", "Sun/NeXT audio (AU)"},
      Magic{0, "caff", 0, "", "CAF audio"},
      Magic{0, "Creative Voice File\x1A", 0, "", "Creative Voice (VOC) audio"},
      Magic{0, "wvpk", 0, "", "WavPack audio"},
      Magic{0, "MAC ", 0, "", "Monkey's Audio (APE) audio"},
      Magic{0, "#!AMR", 0, "", "AMR audio"},
      Magic{0, "MThd", 0, "", "MIDI music"},
      Magic{0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11", 0, "", "ASF/WMA audio"},
      Magic{0, "\x1A\x45\xDF\xA3", 0, "", "Matroska/WebM media"},
      Magic{4, "ftyp", 0, "", "MP4/M4A media"},
      Magic{0, "RIFF", 0, "", "RIFF data (not WAV)"},
  };
  for (const Magic& m : kMagics) {
    if (at(head, m.offset, m.bytes) && at(head, m.offset2, m.bytes2)) return m.name;
  }
  // An ID3v2 tag: "ID3", a major version 2 to 4, a revision below 0xFF.
  if (at(head, 0, "ID3") && head.size() >= 5 && head[3] >= 2 && head[3] <= 4 && head[4] != 0xFF) {
    return "MP3 audio (with an ID3 tag)";
  }
  return mpegAudio(head);
}

std::string shellQuoted(const std::string& path) {
  // A name that begins with '-' would be taken for an option.
  std::string word = path.starts_with('-') ? "./" + path : path;
  const auto plain = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
  };
  if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) return word;
  const auto control = [](char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; };
  if (std::none_of(word.begin(), word.end(), control)) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  // Control characters (a newline) spelled out, so that the command stays
  // on one line: bash, ksh and zsh take $'...' back as the same bytes.
  std::string quoted = "$'";
  for (const char c : word) {
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (control(c)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      quoted += hex;
    } else {
      if (c == '\\' || c == '\'') quoted += '\\';
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string conversionCommand(const std::string& path) {
  if (path == "-") return "wav2voi - OUT.voi";
  std::filesystem::path out(path);
  std::string extension = out.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A voice file's name is taken: the converted one goes beside it.
  out.replace_extension(extension == ".voi" ? ".converted.voi" : ".voi");
  return "wav2voi " + shellQuoted(path) + " " + shellQuoted(out.string());
}

std::string notVoiceFileLine(const std::string& program, const std::string& name,
                             const std::string& format) {
  return program + ": " + name + " is " + format +
         ", not a voice file; convert it first: " + conversionCommand(name) + "\n";
}

}  // namespace malvix::voice
