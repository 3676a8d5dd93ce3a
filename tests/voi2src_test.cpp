// A voice file as source a DOS program includes: the kind and the
// identifier taken from the output's name, and what voi2src writes
// compiled by the system's C compiler and assembled by NASM, each giving
// back exactly the voice file's bytes and its constants.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/voice/source_text.hpp"
#include "testing/run_tool.hpp"
#include "testing/same_bytes.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace voice = malvix::voice;
using testing_support::runTool;
using testing_support::slurp;
using testing_support::Spawn;
using Kind = voice::SourceKind;

TEST(SourceText, KindByTheOutputsExtension) {
  struct Case {
    const char* name;
    std::optional<Kind> kind;
  };
  const Case cases[] = {
      {"talk.h", Kind::kCHeader},
      {"TALK.H", Kind::kCHeader},
      {"dir.x/talk.inc", Kind::kAsmInclude},
      {"talk.ASM", Kind::kAsmInclude},
      {"talk.voi", std::nullopt},
      {"talk", std::nullopt},
      {".h", std::nullopt},
      {"dir.h/talk", std::nullopt},
      {"talk.h.txt", std::nullopt},
      {"-", std::nullopt},
  };
  // The output's kind comes only from the extension of its last path component, in any case, with
  // or without a leading dot; a name that is only ".h", a directory's extension, a second
  // extension after the first, or "-" gives no kind, so the tool must be told the kind another
  // way.
  for (const Case& c : cases) EXPECT_EQ(voice::sourceKindOf(c.name), c.kind) << c.name;
  EXPECT_EQ(voice::sourceKindOfType("inc"), Kind::kAsmInclude);
  EXPECT_EQ(voice::sourceKindOfType(".H"), Kind::kCHeader);
  EXPECT_EQ(voice::sourceKindOfType("c"), std::nullopt);
}

// The identifier is the base name without its extension, each byte outside letters, digits and
// underscore made an underscore. The two UTF-8 bytes of é give "caf__", a leading digit gets
// "voice_" in front, and an empty base name gives "voice".
TEST(SourceText, IdentifierFromTheName) {
  struct Case {
    const char* path;
    const char* id;
  };
  const Case cases[] = {
      {"talk.h", "talk"},
      {"sounds/my-talk.h", "my_talk"},
      {"a.b c.inc", "a_b_c"},
      {"1st.asm", "voice_1st"},
      {"caf\xc3\xa9.h", "caf__"},
      {"-", "_"},
      {".h", "_h"},
      {"dir/", "voice"},
      {"Hello_World2.H", "Hello_World2"},
  };
  for (const Case& c : cases) EXPECT_EQ(voice::identifierFrom(c.path), c.id) << c.path;
}

// Every byte value, in an order no simple pattern repeats.
std::vector<uint8_t> voiceBytes(std::size_t count) {
  std::vector<uint8_t> bytes(count);
  uint32_t x = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    // This is the classic rand() recurrence; unsigned arithmetic wraps mod 2^32. The low bits of
    // such a generator cycle quickly, so each byte is taken from bits 16 to 23.
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

std::vector<uint8_t> asBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

class Voi2src : public ::testing::Test {
 protected:
  testing_support::Result run(std::vector<std::string> args) {
    // The tool's path is put in front as argv[0], and the tool runs in the temporary directory, so
    // the relative names in the arguments and the files it writes land there.
    args.insert(args.begin(), VOI2SRC_BINARY);
    return runTool(Spawn(args, dir_.path()));
  }
  testing_support::TempDir dir_;
};

// The header, compiled as strict C89 and as C with every warning an
// error, gives back the bytes and the constants; sizes about a line's end
// and a segment's.
TEST_F(Voi2src, HeaderCompilesToTheVoiceFilesBytes) {
  for (const std::size_t size : {1u, 12u, 13u, 65536u, 65537u}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes = voiceBytes(size);
    dir_.write("in.voi", bytes);
    ASSERT_EQ(run({"in.voi", "my-talk.h"}).status, 0);
    dir_.write("dump.c", asBytes("#include <stdio.h>\n#include \"my-talk.h\"\n"
                                 "int main(int argc, char** argv) {\n"
                                 "  FILE* f = fopen(argv[1], \"wb\");\n"
                                 "  (void)argc;\n"
                                 "  fwrite(my_talk, 1, sizeof my_talk, f);\n"
                                 "  fclose(f);\n"
                                 "  printf(\"%lu %lu %u %u\", MY_TALK_BYTES, MY_TALK_SAMPLES,\n"
                                 "         MY_TALK_RATE, MY_TALK_TIMER_DIVISOR);\n"
                                 "  return 0;\n}\n"));
    for (const char* standard : {"-std=c89", "-std=c17"}) {
      const auto compiled = runTool(Spawn({"/usr/bin/gcc", standard, "-pedantic", "-Wall",
                                           "-Wextra", "-Werror", "-o", "dump", "dump.c"},
                                          dir_.path()));
      ASSERT_EQ(compiled.status, 0) << compiled.err;
      const auto dumped = runTool(Spawn({(dir_.path() / "dump").string(), "out.bin"}, dir_.path()));
      ASSERT_EQ(dumped.status, 0);
      EXPECT_TRUE(testing_support::sameBytes(asBytes(slurp(dir_.path() / "out.bin")), bytes));
      // Each byte holds eight samples, so 13 bytes give "13 104". 16572 is 1,193,182 / 72 =
      // 16,571.97 rounded, and 72 is the timer's divisor for a sample.
      EXPECT_EQ(dumped.out, std::to_string(size) + " " + std::to_string(size * 8) + " 16572 72");
    }
    const std::string header = slurp(dir_.path() / "my-talk.h");
    // Up to 65536 bytes fit one 64 KiB segment, so the array is far. One byte more needs a huge
    // declaration, which 65537 checks.
    EXPECT_NE(header.find(size > 65536 ? "define MY_TALK_DATA huge" : "define MY_TALK_DATA far"),
              std::string::npos);
  }
}

// The include, assembled by NASM into a flat binary, is the bytes; its
// constants, put in as words, the same values.
TEST_F(Voi2src, IncludeAssemblesToTheVoiceFilesBytes) {
  for (const std::size_t size : {1u, 12u, 13u, 70000u}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes = voiceBytes(size);
    dir_.write("in.voi", bytes);
    for (const char* out : {"talk.inc", "talk.asm"}) {
      ASSERT_EQ(run({"in.voi", out}).status, 0);
      const auto assembled =
          runTool(Spawn({"/usr/bin/nasm", "-f", "bin", "-o", "out.bin", out}, dir_.path()));
      ASSERT_EQ(assembled.status, 0) << assembled.err;
      EXPECT_TRUE(testing_support::sameBytes(asBytes(slurp(dir_.path() / "out.bin")), bytes));
    }
    dir_.write("consts.asm", asBytes("%include \"talk.inc\"\ndd TALK_BYTES, TALK_SAMPLES, "
                                     "TALK_RATE, TALK_TIMER_DIVISOR, talk\n"));
    ASSERT_EQ(
        runTool(Spawn({"/usr/bin/nasm", "-f", "bin", "-o", "c.bin", "consts.asm"}, dir_.path()))
            .status,
        0);
    // The flat binary holds the included voice bytes and then the five dwords, so cutting the
    // first `size` bytes must leave exactly 20.
    const std::string consts = slurp(dir_.path() / "c.bin").substr(size);
    const auto dword = [&consts](int i) {
      uint32_t v = 0;
      // NASM writes little-endian, so the byte at offset 3 is the most significant: the bytes 48
      // 00 00 00 give 72.
      for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<uint8_t>(consts[i * 4 + b]);
      return v;
    };
    ASSERT_EQ(consts.size(), 20u);
    EXPECT_EQ(dword(0), size);
    EXPECT_EQ(dword(1), size * 8);
    EXPECT_EQ(dword(2), 16572u);
    EXPECT_EQ(dword(3), 72u);
    EXPECT_EQ(dword(4), 0u);  // the label is at the first byte
  }
}

// The range options as the other tools take them, the type and name
// options, and what is refused.
TEST_F(Voi2src, RangesTypesAndRefusals) {
  const std::vector<uint8_t> bytes = voiceBytes(100);
  dir_.write("in.voi", bytes);
  dir_.write("empty.voi", {});
  struct Case {
    std::vector<std::string> args;
    int status;
    std::size_t from, to;  // the bytes the include holds, for status 0
    const char* err;       // in the error output
  };
  // Status 1 means a range or input the tool cannot use, and 2 means a misuse of its arguments.
  // "-E 1000b" past the end still succeeds, with a warning, and stops at byte 100. A start at byte
  // 100, or a start equal to the end, leaves no bytes and is refused. "=17s" is byte 17 / 8 =
  // 2.125, nearest 2.
  const Case cases[] = {
      {{"in.voi", "o.inc"}, 0, 0, 100, ""},
      {{"--from", "8b", "--to", "20b", "in.voi", "o.inc"}, 0, 8, 20, ""},
      {{"-f", "=17s", "in.voi", "o.inc"}, 0, 2, 100, ""},  // nearest byte to sample 17
      {{"-E", "1000b", "in.voi", "o.inc"}, 0, 0, 100, "past the end"},
      {{"-t", "inc", "in.voi", "o.txt"}, 0, 0, 100, ""},
      {{"-f", "100b", "in.voi", "o.inc"}, 1, 0, 0, "bad range"},
      {{"-f", "20b", "-E", "20b", "in.voi", "o.inc"}, 1, 0, 0, "bad range"},
      {{"empty.voi", "o.inc"}, 1, 0, 0, "is empty"},
      {{"in.voi", "o.txt"}, 2, 0, 0, "say the kind"},
      {{"-t", "c", "in.voi", "o.inc"}, 2, 0, 0, "-t c: not h, inc or asm"},
      {{"-n", "2x", "in.voi", "o.inc"}, 2, 0, 0, "not a C identifier"},
      {{"-t", "h", "in.voi", "in.voi"}, 2, 0, 0, "the input itself"},
  };
  for (const Case& c : cases) {
    // Earlier outputs are removed so that a case which writes nothing cannot pass on a file left
    // by the one before; removing a missing file only returns false.
    std::filesystem::remove(dir_.path() / "o.inc");
    std::filesystem::remove(dir_.path() / "o.txt");
    const auto result = run(c.args);
    // The last two arguments are always the input and the output, which tell the cases apart.
    SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args.back());
    EXPECT_EQ(result.status, c.status) << result.err;
    // An empty expected text is found at position 0 of any error output, so the cases that expect
    // none check only the status.
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    if (c.status != 0) continue;
    const std::string out = c.args.back();
    ASSERT_EQ(
        runTool(Spawn({"/usr/bin/nasm", "-f", "bin", "-o", "o.bin", out}, dir_.path())).status, 0);
    // A successful include, assembled, must be exactly the bytes from `from` up to, not including,
    // `to`.
    EXPECT_TRUE(
        testing_support::sameBytes(asBytes(slurp(dir_.path() / "o.bin")),
                                   std::vector<uint8_t>(bytes.begin() + static_cast<long>(c.from),
                                                        bytes.begin() + static_cast<long>(c.to))));
  }
}

}  // namespace
