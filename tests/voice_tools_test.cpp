// What the voice-file tools share: times in a voice file at the player's
// rate, both ways; what kind of file a file's first bytes show; progress on
// a terminal, on a clock of the test's own.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lib/cli/progress.hpp"
#include "lib/voice/file_kind.hpp"
#include "lib/voice/voice_contents.hpp"
#include "lib/voice/voice_time.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace voice = malvix::voice;
namespace cli = malvix::cli;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kGiB = uint64_t{1} << 30;

// Times at 1,193,182 / 72 samples a second, eight a byte: 2,071.497 bytes
// a second, rounded to the millisecond; m:ss.sss below an hour, h:mm:ss.sss
// from there (which --from and --to take back).
TEST(VoiceTime, BytesAsTimesAtThePlayersRate) {
  struct Case {
    uint64_t bytes;
    const char* time;
  };
  const Case cases[] = {
      {0, "0:00.000"},
      {1, "0:00.000"},                // 0.48 ms
      {2072, "0:01.000"},             // a second is 2,071.497 bytes
      {36000, "0:17.379"},            // 17.455 at 16,500 samples a second
      {74514, "0:35.971"},            // the demo recording
      {124290, "1:00.000"},           // a minute
      {7457386, "59:59.999"},         // the last time below an hour
      {7457387, "1:00:00.000"},       // an hour: hours, minutes and seconds
      {0x7FFFFFFF, "287:58:02.233"},  // all DOS reads
      {5 * kGiB, "719:55:05.585"},
      {UINT64_MAX, "2473620161713:24:30.834"},  // no product leaves 64 bits
  };
  for (const Case& c : cases) EXPECT_EQ(voice::timeOf(c.bytes), c.time) << c.bytes;
}

// Samples at 1 counted eight bytes at a time and the rest one by one: the
// same as byte by byte, whatever the length and where it begins.
TEST(VoiceContents, OnesAreCountedWhereverTheBytesBeginAndEnd) {
  Bytes bytes(40);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  for (std::size_t from = 0; from < 8; ++from) {
    for (std::size_t count = 0; from + count <= bytes.size(); ++count) {
      uint64_t expected = 0;
      for (std::size_t i = from; i < from + count; ++i) {
        for (uint8_t b = bytes[i]; b != 0; b >>= 1) expected += b & 1u;
      }
      EXPECT_EQ(voice::onesIn(std::span(bytes).subspan(from, count)), expected)
          << from << " " << count;
    }
  }
}

// How SoX reads a position as the end of its trim effect.
enum class Sox {
  kRefuses,   // not a position to SoX
  kTime,      // a time
  kSamples,   // a number of samples
  kNotAsked,  // past what SoX's arithmetic holds, or read by SoX another way
};

struct PositionCase {
  const char* text;
  // The sample the text stands for, and the byte the tools start or stop
  // at, the nearest; none: not a position.
  std::optional<uint64_t> sample;
  uint64_t byte;
  // Why the text is refused, when not for not being a position at all.
  const char* refused;
  Sox sox;
};

// Positions at the player's 1,193,182 / 72 = 16,571.97 samples a second:
// the nearest sample to a time, 2,071.5 bytes a second.
const std::vector<PositionCase>& positionCases() {
  static const std::vector<PositionCase> cases = {
      // Times: a bare number, [[h:]m:]s[.frac], ".frac", a t after them.
      {"0", 0, 0, nullptr, Sox::kTime},
      {"000", 0, 0, nullptr, Sox::kTime},
      {"2", 33144, 4143, nullptr, Sox::kTime},    // 33,143.94
      {"1.5", 24858, 3107, nullptr, Sox::kTime},  // 24,857.96
      {"12000", 198863667, 24857958, nullptr, Sox::kTime},
      {"=2", 33144, 4143, nullptr, Sox::kTime},
      {"2.5", 41430, 5179, nullptr, Sox::kTime},  // 41,429.93
      {"2.0", 33144, 4143, nullptr, Sox::kTime},
      {".5", 8286, 1036, nullptr, Sox::kTime},
      {"0.0001", 2, 0, nullptr, Sox::kTime},  // 1.66 samples, within the first byte
      {"2t", 33144, 4143, nullptr, Sox::kTime},
      {"2.5t", 41430, 5179, nullptr, Sox::kTime},
      {"0:02", 33144, 4143, nullptr, Sox::kTime},
      {"1:00", 994318, 124290, nullptr, Sox::kTime},   // 994,318.33
      {"1:30", 1491478, 186435, nullptr, Sox::kTime},  // 1,491,477.5: halves round up
      {"=1:30", 1491478, 186435, nullptr, Sox::kTime},
      {"1:5", 1077178, 134647, nullptr, Sox::kTime},
      {"01:23.500", 1383760, 172970, nullptr, Sox::kTime},
      {"1:02:03", 61697453, 7712182, nullptr, Sox::kTime},
      {"100:00:00.5", 5965918286, 745739786, nullptr, Sox::kTime},
      {"0:00.48274", 8000, 1000, nullptr, Sox::kTime},  // 7,999.95: byte 1,000
      {"0.123456789", 2046, 256, nullptr, Sox::kTime},
      // The latest time whose sample 64 bits hold, and leading zeros past
      // any count of digits.
      {"999999999999999", 16571972222222205650u, 2071496527777775706u, nullptr, Sox::kNotAsked},
      {"00000000000000000000002", 33144, 4143, nullptr, Sox::kNotAsked},
      // Samples.
      {"0s", 0, 0, nullptr, Sox::kSamples},
      {"1000s", 1000, 125, nullptr, Sox::kSamples},
      {"8000s", 8000, 1000, nullptr, Sox::kSamples},
      {"3s", 3, 0, nullptr, Sox::kSamples},  // the nearest byte: below half of one
      {"4s", 4, 1, nullptr, Sox::kSamples},
      {"=1000s", 1000, 125, nullptr, Sox::kSamples},
      {"18446744073709551615s", UINT64_MAX, UINT64_MAX / 8 + 1, nullptr, Sox::kNotAsked},
      // Bytes, eight samples each: not SoX's.
      {"0b", 0, 0, nullptr, Sox::kRefuses},
      {"12000b", 96000, 12000, nullptr, Sox::kRefuses},
      {"=5b", 40, 5, nullptr, Sox::kRefuses},
      {"2305843009213693951b", UINT64_MAX - 7, 2305843009213693951u, nullptr, Sox::kRefuses},
      // Refused with a reason of their own.
      {"2.5s", std::nullopt, 0, "Ns is N samples, a whole number; a time takes no s: write 2.5",
       Sox::kRefuses},
      {"1:30s", std::nullopt, 0, "Ns is N samples, a whole number; a time takes no s: write 1:30",
       Sox::kRefuses},
      {"2305843009213693952b", std::nullopt, 0, "too large a byte offset", Sox::kRefuses},
      {"18446744073709551616s", std::nullopt, 0, "too many samples", Sox::kNotAsked},
      {"9999999999999999", std::nullopt, 0, "too late a time", Sox::kNotAsked},
      {"99999999999999999999999999", std::nullopt, 0, "too late a time", Sox::kNotAsked},
      {"9999999999999999999999:00", std::nullopt, 0, "too late a time", Sox::kNotAsked},
      // Not positions.
      {"", std::nullopt, 0, nullptr, Sox::kRefuses},
      {"=", std::nullopt, 0, nullptr, Sox::kRefuses},
      {"12k", std::nullopt, 0, nullptr, Sox::kRefuses},
      {"abc", std::nullopt, 0, nullptr, Sox::kRefuses},
      {"s", std::nullopt, 0, nullptr, Sox::kRefuses},
      {"b", std::nullopt, 0, nullptr, Sox::kRefuses},
      {"t", std::nullopt, 0, nullptr, Sox::kRefuses},
      {"1:02:03:04", std::nullopt, 0, nullptr, Sox::kRefuses},
      {":30", std::nullopt, 0, nullptr, Sox::kRefuses},
      {"1:30.", std::nullopt, 0, nullptr, Sox::kRefuses},
      {"1.", std::nullopt, 0, nullptr, Sox::kRefuses},
      {"1 s", std::nullopt, 0, nullptr, Sox::kRefuses},
      {" 2", std::nullopt, 0, nullptr, Sox::kNotAsked},
      {"2 ", std::nullopt, 0, nullptr, Sox::kNotAsked},
      {"==2", std::nullopt, 0, nullptr, Sox::kRefuses},
      // SoX's, not ours: fields of 60 and more, past nanoseconds, exponents;
      // positions from the end (-) or from the last (+).
      {"1:60", std::nullopt, 0, nullptr, Sox::kTime},
      {"1:2:003", std::nullopt, 0, nullptr, Sox::kTime},
      {"0.1234567891", std::nullopt, 0, nullptr, Sox::kTime},
      {"1e3s", std::nullopt, 0, nullptr, Sox::kSamples},
      {"-1", std::nullopt, 0, nullptr, Sox::kNotAsked},
      {"+2", std::nullopt, 0, nullptr, Sox::kNotAsked},
  };
  return cases;
}

TEST(VoiceTime, PositionsAsSoxReadsThemWithBytesOfOurOwn) {
  for (const PositionCase& c : positionCases()) {
    SCOPED_TRACE(c.text);
    uint64_t sample = 12345;
    const std::string why = voice::parsePosition(c.text, sample);
    if (c.sample) {
      EXPECT_EQ(why, "");
      EXPECT_EQ(sample, *c.sample);
      EXPECT_EQ(voice::byteNearest(sample), c.byte);
      // An "=" in front, SoX's mark of an absolute position, changes nothing.
      if (std::string_view(c.text).starts_with('=')) continue;
      sample = 12345;
      EXPECT_EQ(voice::parsePosition(std::string("=") + c.text, sample), "");
      EXPECT_EQ(sample, *c.sample);
      continue;
    }
    EXPECT_EQ(sample, 12345u);
    if (c.refused != nullptr) {
      EXPECT_EQ(why, c.refused);
    } else {
      EXPECT_EQ(why.rfind("not a position (", 0), 0u) << why;
    }
  }
}

// SoX's reading of the same strings as the end of its trim effect, from its
// debug line. SoX multiplies each whole field by the rate and truncates, so
// at the player's fractional rate its reading of whole seconds falls short
// (2 s is 33,143 of its samples; 1:02:03 3,558 short); at the PIT's rate,
// 1,193,182 Hz, a whole number, its arithmetic is exact and gives the time
// in the timer's clocks, 72 a sample.
std::optional<uint64_t> soxReading(const std::string& text) {
  const std::string command =
      "sox -V5 -r 1193182 -c 1 -n -t raw -e unsigned -b 8 /dev/full trim 0 '" + text + "' 2>&1";
  FILE* sox = popen(command.c_str(), "r");
  if (sox == nullptr) return std::nullopt;
  std::string said;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), sox)) > 0;)
    said.append(buffer.data(), n);
  pclose(sox);
  const std::string mark = "trim: position 2 at ";
  const std::size_t at = said.find(mark);
  if (at == std::string::npos) return std::nullopt;
  return std::stoull(said.substr(at + mark.size()));
}

TEST(VoiceTime, PositionsMeanWhatSoxReadsThemAs) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  for (const PositionCase& c : positionCases()) {
    if (c.sox == Sox::kNotAsked) continue;
    SCOPED_TRACE(c.text);
    const std::optional<uint64_t> reading = soxReading(c.text);
    EXPECT_EQ(reading.has_value(), c.sox != Sox::kRefuses);
    if (!reading || !c.sample) continue;
    if (c.sox == Sox::kSamples) {
      EXPECT_EQ(*reading, *c.sample);
    } else {
      // The clock SoX reads falls within the sample: at most half a sample
      // (36 clocks) from its middle.
      const uint64_t middle = *c.sample * 72;
      EXPECT_LE(middle > *reading ? middle - *reading : *reading - middle, 36u) << *reading;
    }
  }
}

TEST(VoiceTime, APositionIsTheNearestByte) {
  struct Case {
    uint64_t sample, byte;
  };
  const Case cases[] = {
      {0, 0}, {3, 0}, {4, 1}, {8, 1}, {11, 1}, {12, 2}, {UINT64_MAX, UINT64_MAX / 8 + 1}};
  for (const Case& c : cases) EXPECT_EQ(voice::byteNearest(c.sample), c.byte) << c.sample;
}

// The bytes of a string literal, zeros included, without its terminator.
template <std::size_t N>
Bytes of(const char (&text)[N]) {
  return Bytes(text, text + N - 1);
}

// Two frames of MPEG-1 layer III at 128 kbit/s and 44.1 kHz: 417 bytes each.
Bytes twoMp3Frames(uint8_t secondSync = 0xFF) {
  Bytes b(834 + 4, 0x00);
  for (const std::size_t at : {std::size_t{0}, std::size_t{417}}) {
    b[at] = 0xFF;
    b[at + 1] = 0xFB;
    b[at + 2] = 0x90;
    b[at + 3] = 0x64;
  }
  b[417] = secondSync;
  return b;
}

TEST(FileKind, AudioHeadersAreNamedAndVoiceFilesAreNot) {
  struct Case {
    const char* what;
    Bytes head;
    const char* format;  // nullptr: looks like a voice file
  };
  const Case cases[] = {
      {"WAV", of("RIFF\x24\x08\x00\x00WAVEfmt "), "WAV audio"},
      {"RF64", of("RF64\xFF\xFF\xFF\xFFWAVEds64"), "RF64 WAV audio"},
      {"AIFF",
       of("FORM\x00\x00\x10\x00"
          "AIFFCOMM"),
       "AIFF audio"},
      {"AIFF-C",
       of("FORM\x00\x00\x10\x00"
          "AIFCFVER"),
       "AIFF-C audio"},
      {"FLAC", of("fLaC\x00\x00\x00\x22"), "FLAC audio"},
      {"Ogg", of("OggS\x00\x02\x00\x00"), "Ogg audio"},
      {"ID3", of("ID3\x04\x00\x00\x00\x00\x01\x00"), "MP3 audio (with an ID3 tag)"},
      {"MP3 frames", twoMp3Frames(), "MP3 audio"},
      {"AU", of(".snd\x00\x00\x00\x18"), "Sun/NeXT audio (AU)"},
      {"MP4",
       of("\x00\x00\x00\x20"
          "ftypM4A "),
       "MP4/M4A media"},
      {"RIFF, not WAV",
       of("RIFF\x10\x00\x00\x00"
          "AVI LIST"),
       "RIFF data (not WAV)"},
      // Voice files: any bytes, even ones that begin like a header.
      {"silence", Bytes(4096, 0x00), nullptr},
      {"the line held high", Bytes(4096, 0xFF), nullptr},
      {"one frame sync, then no frame", twoMp3Frames(0x00), nullptr},
      {"a sync with a reserved layer", of("\xFF\xF9\x90\x64\xFF\xF9\x90\x64"), nullptr},
      {"ID3 with no version", of("ID3\xFF\x00"), nullptr},
      {"Ogg of another version", of("OggS\x01"), nullptr},
      {"a partial magic", of("fLa"), nullptr},
      {"nothing", Bytes(), nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> format = voice::audioFormatOf(c.head);
    if (c.format == nullptr) {
      EXPECT_FALSE(format) << c.what << ": " << *format;
    } else {
      EXPECT_EQ(format.value_or("(a voice file)"), c.format) << c.what;
    }
  }
  // The demo recording is a voice file.
  std::ifstream demo(MALVIX_DEMO_VOI, std::ios::binary);
  Bytes head(voice::kKindHeadBytes);
  demo.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  ASSERT_EQ(demo.gcount(), static_cast<std::streamsize>(head.size()));
  EXPECT_FALSE(voice::audioFormatOf(head));
}

TEST(FileKind, TheConversionCommandNamesAVoiceFileBesideTheInput) {
  EXPECT_EQ(voice::conversionCommand("speech.wav"), "wav2voi speech.wav speech.voi");
  EXPECT_EQ(voice::conversionCommand("dir/a.b.flac"), "wav2voi dir/a.b.flac dir/a.b.voi");
  EXPECT_EQ(voice::conversionCommand("noext"), "wav2voi noext noext.voi");
  EXPECT_EQ(voice::conversionCommand("old.VOI"), "wav2voi old.VOI old.converted.voi");
  EXPECT_EQ(voice::conversionCommand("-"), "wav2voi - OUT.voi");
  EXPECT_EQ(voice::conversionCommand("my talk.wav"), "wav2voi 'my talk.wav' 'my talk.voi'");
  EXPECT_EQ(voice::conversionCommand("-rf.wav"), "wav2voi ./-rf.wav ./-rf.voi");
  EXPECT_EQ(voice::conversionCommand("two\nlines.wav"),
            "wav2voi $'two\\nlines.wav' $'two\\nlines.voi'");
}

// A name as the shell takes it back as one operand: plain names as they
// are, the rest in single quotes, a quote inside closed, escaped and opened
// again; control characters spelled out in $'...' so that the command stays
// on one line; a name that begins with '-' behind ./ so that it is no
// option.
TEST(FileKind, ShellQuotingKeepsANameOneWord) {
  const std::pair<std::string, std::string> cases[] = {
      {"speech.wav", "speech.wav"},
      {"dir/a-b_c+d,e%f@g:h=i.wav", "dir/a-b_c+d,e%f@g:h=i.wav"},
      {"", "''"},
      {"my talk.wav", "'my talk.wav'"},
      {"it's.wav", "'it'\\''s.wav'"},
      {"$HOME;rm *.wav", "'$HOME;rm *.wav'"},
      {"a\"b`c\\d!.wav", "'a\"b`c\\d!.wav'"},
      {"two\nlines.wav", "$'two\\nlines.wav'"},
      {"tab\there's\\.wav", "$'tab\\there\\'s\\\\.wav'"},
      {std::string("bell\a\x1B\x7F.wav"), "$'bell\\x07\\x1B\\x7F.wav'"},
      {"-rf.wav", "./-rf.wav"},
      {"-", "./-"},
      {"--help", "./--help"},
      {"-my talk.wav", "'./-my talk.wav'"},
      {"-a\nb", "$'./-a\\nb'"},
      {"/abs/-x.wav", "/abs/-x.wav"},
  };
  for (const auto& [name, quoted] : cases) EXPECT_EQ(voice::shellQuoted(name), quoted) << name;
  // bash reads each back as one word, the name itself ("./" before a
  // leading '-'), from a line of its own.
  const testing_support::TempDir temp;
  std::string script;
  std::string expected;
  for (const auto& [name, quoted] : cases) {
    EXPECT_EQ(quoted.find('\n'), std::string::npos) << name;
    script += "printf '%s\\0' " + quoted + "\n";
    expected += (name.starts_with('-') ? "./" + name : name) + '\0';
  }
  temp.write("words.sh", Bytes(script.begin(), script.end()));
  const std::string command = "bash " + temp.str() + "/words.sh > " + temp.str() + "/words";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream words(temp.path() / "words", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(words), {}), expected);
}

// The one line every tool writes for an audio file it is given.
TEST(FileKind, TheRefusalLineIsWordedOnce) {
  EXPECT_EQ(voice::notVoiceFileLine("voi2wav", "a b.flac", "FLAC audio"),
            "voi2wav: a b.flac is FLAC audio, not a voice file; convert it first: wav2voi "
            "'a b.flac' 'a b.voi'\n");
}

// Progress on a pseudo-terminal, its clock moved by the test: nothing in
// the first second, then a line at most every tenth of a second, the line
// ended at the work's end or erased, once; nothing at all when quiet or not
// on a terminal.
TEST(Progress, ShowsOnlyOnATerminalAfterASecondAndNeverWhenQuiet) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  using Clock = cli::Progress::Clock;
  Clock::time_point now{};
  const auto clock = [&now] { return now; };
  const auto drain = [&] {
    std::string got;
    std::array<char, 256> buffer{};
    for (;;) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(master, &set);
      timeval none{0, 0};
      if (select(master + 1, &set, nullptr, nullptr, &none) <= 0) break;
      const ssize_t n = read(master, buffer.data(), buffer.size());
      if (n <= 0) break;
      got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return got;
  };
  using std::chrono::milliseconds;
  {
    cli::Progress progress(slave, true, clock);
    now += milliseconds(999);
    EXPECT_FALSE(progress.due());
    now += milliseconds(1);
    EXPECT_TRUE(progress.due());
    progress.show(cli::Progress::text("tool: reading in.wav", 37, 100));
    now += milliseconds(99);
    EXPECT_FALSE(progress.due());
    now += milliseconds(1);
    EXPECT_TRUE(progress.due());
    progress.show(cli::Progress::text("tool: reading -", 1'500'000, std::nullopt));
  }  // gone with the line shown: no share short of the end is left
  EXPECT_EQ(drain(), "\rtool: reading in.wav   37%\x1B[K\rtool: reading -  1.5 MB\x1B[K\r\x1B[K");
  // The work's end: the last share as its own line, or the line erased;
  // nothing at all when no line was shown, nor when it has ended.
  {
    cli::Progress progress(slave, true, clock);
    progress.endWith("never shown");
    progress.clear();
    now += milliseconds(1000);
    ASSERT_TRUE(progress.due());
    progress.show(cli::Progress::text("tool: reading in.wav", 99, 100));
    progress.clear();
    progress.clear();  // once only
    progress.show(cli::Progress::text("tool: encoding in.wav", 98, 100));
    progress.endWith(cli::Progress::text("tool: encoding in.wav", 100, 100));
    progress.endWith("once only");
  }
  EXPECT_EQ(drain(),
            "\rtool: reading in.wav   99%\x1B[K\r\x1B[K"
            "\rtool: encoding in.wav   98%\x1B[K\rtool: encoding in.wav  100%\x1B[K\r\n");
  // Quiet on the terminal, and wanted on a pipe, which is no terminal.
  std::array<int, 2> pipeEnds{};
  ASSERT_EQ(pipe(pipeEnds.data()), 0);
  for (const auto& [fd, wanted] : {std::pair{slave, false}, std::pair{pipeEnds[1], true}}) {
    cli::Progress progress(fd, wanted, clock);
    now += std::chrono::seconds(5);
    EXPECT_FALSE(progress.due());
    progress.show("never");
    progress.endWith("never");
  }
  close(pipeEnds[1]);
  char c = 0;
  EXPECT_EQ(read(pipeEnds[0], &c, 1), 0);  // the pipe's end: nothing was written
  close(pipeEnds[0]);
  EXPECT_EQ(drain(), "");
  close(master);
  close(slave);
}

}  // namespace
