// The tools' command lines, run as a user's shell runs them: a table of
// command lines per tool (arguments -> exit status and the first words of
// what it writes), voiinfo on a voice file, a WAV file and an empty file,
// pipes from sox through wav2voi and voi2wav back into sox, and progress
// on a terminal (real time: a few seconds).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "malvix_version.hpp"
#include "testing/run_tool.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Result;
using testing_support::runTool;
using testing_support::slurp;

struct ToolCli : ::testing::Test {
  testing_support::TempDir temp;
  fs::path dir = temp.path();

  void SetUp() override {
    // voiplay opens a sound card before it plays: none is needed here.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // 2,072 bytes of a tone (0Fh), 0:01.000 at the player's rate.
    temp.write("tone.voi", std::vector<uint8_t>(2072, 0x0F));
    temp.write("empty.voi", {});
    const Result sox = shell("sox -n -r 8000 -c 1 -b 16 tone.wav synth 0.5 sine 440");
    ASSERT_EQ(sox.status, 0) << sox.err;
  }

  Result Run(const std::string& tool, std::vector<std::string> args, int in = -1) const {
    args.insert(args.begin(), tool);
    return runTool({args, dir, in});
  }
  Result shell(const std::string& command) const {
    return runTool({{"/bin/sh", "-c", command}, dir});
  }
};

struct Line {
  const char* tool;
  std::vector<std::string> args;
  int status;
  bool onStandardOutput;  // where the first words go; the other stream stays empty
  std::string begins;     // how that stream begins
};

// Every value refused, an option's, an operand's or the environment's, by
// every program: exactly one line on standard error, naming the program and
// the argument as given, nothing on standard output, status 2, nothing
// written.
TEST_F(ToolCli, EveryRefusedValueIsOneLineAndStatusTwo) {
  struct Refused {
    const char* tool;
    std::vector<std::string> args;
    std::string begins;  // how the line begins: the program and the argument
  };
  const Refused cases[] = {
      {MALVIX_BINARY, {"--scale", "0"}, "malvix: --scale 0: "},
      {MALVIX_BINARY, {"-s", "9", "tone.voi"}, "malvix: -s 9: "},
      {MALVIX_BINARY, {"--memory=700"}, "malvix: --memory 700: "},
      {MALVIX_BINARY, {"--cpu", "z80"}, "malvix: --cpu z80: "},
      {MALVIX_BINARY, {"--scale="}, "malvix: --scale: the value is empty"},
      {MALVIX_BINARY, {"tone.voi", "--scale"}, "malvix: --scale: needs a value"},
      {MALVIX_BINARY, {"--follow=yes"}, "malvix: --follow: takes no value"},
      {MALVIX_BINARY, {"-o", "take.mp3", "tone.voi"}, "malvix: -o take.mp3: "},
      {MALVIX_BINARY, {"-o", "tone.voi", "tone.voi"}, "malvix: tone.voi: the file edited itself"},
      {MALVIX_BINARY, {"-o", ".", "tone.voi"}, "malvix: -o .: a folder"},
      {"/usr/bin/env",
       {"MALVIX_SAVE_AS=out/", MALVIX_BINARY},
       "malvix: MALVIX_SAVE_AS out/: a folder"},
      {"/usr/bin/env",
       {"MALVIX_SAVE_AS=take.au", MALVIX_BINARY},
       "malvix: MALVIX_SAVE_AS take.au: "},
      {"/usr/bin/env", {"MALVIX_SCALE=0", MALVIX_BINARY}, "malvix: MALVIX_SCALE"},
      {WAV2VOI_BINARY, {"-l", "2", "tone.wav", "o.voi"}, "wav2voi: -l 2: "},
      {WAV2VOI_BINARY, {"--method", "best", "tone.wav", "o.voi"}, "wav2voi: --method best: "},
      {WAV2VOI_BINARY, {"tone.wav", "o.voi", "--method"}, "wav2voi: --method: needs a value"},
      {WAV2VOI_BINARY, {"tone.wav", "tone.wav"}, "wav2voi: tone.wav: the input itself"},
      {VOI2WAV_BINARY, {"--rate", "7999", "tone.voi", "o.wav"}, "voi2wav: --rate 7999: "},
      {VOI2WAV_BINARY, {"--from", "soon", "tone.voi", "o.wav"}, "voi2wav: --from soon: "},
      {VOI2WAV_BINARY, {"--to=", "tone.voi", "o.wav"}, "voi2wav: --to: the value is empty"},
      {VOI2WAV_BINARY, {"tone.voi", "tone.voi"}, "voi2wav: tone.voi: the input itself"},
      {VOIPLAY_BINARY, {"--to", "soon", "tone.voi"}, "voiplay: --to soon: "},
      {VOIPLAY_BINARY, {"--from=", "tone.voi"}, "voiplay: --from: the value is empty"},
      {VOIPLAY_BINARY, {"--quiet=1", "tone.voi"}, "voiplay: --quiet: takes no value"},
      {VOIINFO_BINARY, {"--help=me", "tone.voi"}, "voiinfo: --help: takes no value"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.tool + (" " + ::testing::PrintToString(c.args)));
    const Result run = Run(c.tool, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(c.begins, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.err.ends_with('\n')) << run.err;
    EXPECT_FALSE(fs::exists(dir / "o.wav"));
    EXPECT_FALSE(fs::exists(dir / "o.voi"));
  }
}

TEST_F(ToolCli, EachToolAnswersEachCommandLine) {
  const std::string version = std::string(" (Malvix) ") + malvix::cli::kMalvixVersion + "\n";
  const Line lines[] = {
      // Help and version, the same for every tool.
      {WAV2VOI_BINARY, {"--help"}, 0, true, "usage: wav2voi [OPTIONS] IN OUT\n"},
      {VOI2WAV_BINARY, {"-h"}, 0, true, "usage: voi2wav [OPTIONS] IN.VOI OUT.wav\n"},
      {VOIPLAY_BINARY, {"--help"}, 0, true, "usage: voiplay [OPTIONS] FILE\n"},
      {VOIINFO_BINARY, {"--help"}, 0, true, "usage: voiinfo [OPTIONS] FILE...\n"},
      {WAV2VOI_BINARY, {"--version"}, 0, true, "wav2voi" + version},
      {VOI2WAV_BINARY, {"--version"}, 0, true, "voi2wav" + version},
      {VOIPLAY_BINARY, {"--version"}, 0, true, "voiplay" + version},
      {VOIINFO_BINARY, {"--version"}, 0, true, "voiinfo" + version},
      // Usage errors: the argument and why, status 2.
      {WAV2VOI_BINARY, {}, 2, false, "wav2voi: missing IN and OUT\nusage: wav2voi"},
      {WAV2VOI_BINARY, {"--compare", "a", "b"}, 2, false, "wav2voi: b: unexpected argument"},
      {WAV2VOI_BINARY, {"-l", "2", "a", "b"}, 2, false, "wav2voi: -l 2: not in (0, 1]"},
      {WAV2VOI_BINARY, {"-m", "best", "a", "b"}, 2, false, "wav2voi: -m best: unknown method"},
      {WAV2VOI_BINARY, {"--rate=8000", "a", "b"}, 2, false, "wav2voi: --rate: unknown option"},
      {VOI2WAV_BINARY,
       {"tone.voi", "o.wav", "--rate", "7999"},
       2,
       false,
       "voi2wav: --rate 7999: below 8000\n"},
      {VOI2WAV_BINARY, {"-r7999", "tone.voi", "o.wav"}, 2, false, "voi2wav: -r 7999: below 8000"},
      {VOI2WAV_BINARY,
       {"-f", "1:75", "tone.voi", "o.wav"},
       2,
       false,
       "voi2wav: -f 1:75: not a position (a time like 83.5, 1:23.5 or 1:02:03;"},
      // A time with an s, and -t, once --to.
      {VOI2WAV_BINARY,
       {"--to", "1.5s", "tone.voi", "o.wav"},
       2,
       false,
       "voi2wav: --to 1.5s: Ns is N samples, a whole number; a time takes no s: write 1.5\n"},
      {VOI2WAV_BINARY,
       {"-t", "3000", "tone.voi", "o.wav"},
       2,
       false,
       "voi2wav: -t 3000: -t is no longer --to (in SoX it is the file type): write --to or -E\n"},
      {VOI2WAV_BINARY,
       {"-r", "44.1", "tone.voi", "o.wav"},
       2,
       false,
       "voi2wav: -r 44.1: not a whole number of Hz (like 44100 or 44.1k)\n"},
      {VOI2WAV_BINARY, {"-q", "tone.voi"}, 2, false, "voi2wav: missing OUT.wav"},
      {VOIPLAY_BINARY, {}, 2, false, "voiplay: missing FILE\nusage: voiplay"},
      {VOIPLAY_BINARY, {"a", "b"}, 2, false, "voiplay: b: unexpected argument"},
      {VOIPLAY_BINARY,
       {"--to", "soon", "tone.voi"},
       2,
       false,
       "voiplay: --to soon: not a position (a time like 83.5, 1:23.5 or 1:02:03;"},
      {VOIPLAY_BINARY,
       {"-t", "3000", "tone.voi"},
       2,
       false,
       "voiplay: -t 3000: -t is no longer --to (in SoX it is the file type): write --to or -E\n"},
      {VOIPLAY_BINARY, {"-x", "tone.voi"}, 2, false, "voiplay: -x: unknown option"},
      {VOIINFO_BINARY, {}, 2, false, "voiinfo: missing FILE\nusage: voiinfo"},
      {VOIINFO_BINARY, {"--from", "1", "tone.voi"}, 2, false, "voiinfo: --from: unknown option"},
      // Failures: one line, status 1.
      {WAV2VOI_BINARY, {"missing.wav", "o.voi"}, 1, false, "wav2voi: cannot read missing.wav: "},
      {VOI2WAV_BINARY,
       {"tone.voi", "o.wav", "--from", "1.1"},
       1,
       false,
       "voi2wav: bad range: 1.1 to the end of tone.voi, which lasts 0:01.000\n"},
      {VOIPLAY_BINARY, {"missing.voi"}, 1, false, "voiplay: cannot open missing.voi: no such file"},
      {VOIPLAY_BINARY,
       {"tone.wav"},
       1,
       false,
       "voiplay: tone.wav is WAV audio, not a voice file; convert it first: wav2voi tone.wav "
       "tone.voi\n"},
      {VOIPLAY_BINARY, {"empty.voi"}, 1, false, "voiplay: empty.voi is empty\n"},
      {VOIPLAY_BINARY,
       {"-f", "=2072b", "tone.voi"},
       1,
       false,
       "voiplay: bad range: 2072b to the end of tone.voi, which has 2072 bytes\n"},
      // The editor: its options and FILE, refused before any window opens.
      {MALVIX_BINARY, {"--help"}, 0, true, "usage: malvix [OPTIONS] [FILE]\n"},
      {MALVIX_BINARY, {"--version"}, 0, true, "malvix" + version},
      {MALVIX_BINARY,
       {"--memory", "700"},
       2,
       false,
       "malvix: --memory 700: must be a number of KiB"},
      {MALVIX_BINARY, {"-s0"}, 2, false, "malvix: -s 0: must be a whole number from 1 to 8"},
      {MALVIX_BINARY, {"--cpu=z80"}, 2, false, "malvix: --cpu z80: must be '8086' or '80286'"},
      {MALVIX_BINARY, {"--no-mouse=1"}, 2, false, "malvix: --no-mouse: takes no value"},
      {MALVIX_BINARY, {"tone.voi", "b"}, 2, false, "malvix: b: one FILE at most\nusage: malvix"},
      // A copy's name whose audio format Malvix does not write.
      {MALVIX_BINARY,
       {"-o", "take.mp3", "tone.voi"},
       2,
       false,
       "malvix: -o take.mp3: Malvix cannot write .mp3 files; it saves .voi (or a name without an "
       "audio extension), .wav, .flac, .ogg, .aiff or .aif\n"},
      {MALVIX_BINARY,
       {"--save-as=out/Take.OPUS"},
       2,
       false,
       "malvix: --save-as out/Take.OPUS: Malvix cannot write .opus files;"},
      {"/usr/bin/env",
       {"MALVIX_SAVE_AS=take.au", MALVIX_BINARY, "tone.voi"},
       2,
       false,
       "malvix: MALVIX_SAVE_AS take.au: Malvix cannot write .au files;"},
      // A folder as the copy's name: refused at once, not saved into the
      // data folder under the folder's name.
      {MALVIX_BINARY,
       {"-o", ".", "tone.voi"},
       2,
       false,
       "malvix: -o .: a folder; Ctrl+S saves to a file's name\n"},
      {"/usr/bin/env",
       {"MALVIX_SAVE_AS=out/", MALVIX_BINARY, "tone.voi"},
       2,
       false,
       "malvix: MALVIX_SAVE_AS out/: a folder; Ctrl+S saves to a file's name\n"},
      // A name that would forge a line is shown escaped.
      {MALVIX_BINARY,
       {"-o", "a\nmalvix: saved.mp3", "tone.voi"},
       2,
       false,
       "malvix: -o a\\nmalvix: saved.mp3: Malvix cannot write .mp3 files;"},
      {MALVIX_BINARY,
       {"missing.voi"},
       1,
       false,
       "malvix: missing.voi: No such file or directory\n"},
      {MALVIX_BINARY, {"."}, 1, false, "malvix: .: is a folder, not a file\n"},
      {MALVIX_BINARY, {"/dev/zero"}, 1, false, "malvix: /dev/zero: is not a regular file"},
      // Done.
      {VOI2WAV_BINARY, {"--from=0.5", "-E", "0:01.00", "--", "tone.voi", "-"}, 0, true, "RIFF"},
      {VOI2WAV_BINARY, {"-r", "48k", "-E", "=4000s", "tone.voi", "-"}, 0, true, "RIFF"},
      {VOIPLAY_BINARY, {"-q", "--from", "2000b", "tone.voi"}, 0, true, ""},
      {VOIPLAY_BINARY, {"-q", "--to", "1000s", "tone.voi"}, 0, true, ""},
      // A range past the end stops there, with one line.
      {VOIPLAY_BINARY,
       {"-q", "--to", "2.0", "tone.voi"},
       0,
       false,
       "voiplay: --to is past the end of tone.voi (0:01.000); stopping there\n"},
  };
  for (const Line& c : lines) {
    SCOPED_TRACE(fs::path(c.tool).filename().string() + " " + testing::PrintToString(c.args));
    const Result run = Run(c.tool, c.args);
    EXPECT_EQ(run.status, c.status);
    const std::string& said = c.onStandardOutput ? run.out : run.err;
    const std::string& other = c.onStandardOutput ? run.err : run.out;
    EXPECT_EQ(said.substr(0, c.begins.size()), c.begins) << said;
    // voiplay's sound card may say it is missing; nothing else is written.
    if (std::string(c.tool) != VOIPLAY_BINARY || c.status != 0) {
      EXPECT_EQ(other, "") << other;
    }
    if (c.status == 1) {
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    if (c.status == 0 && c.args.front().starts_with("-h")) {
      EXPECT_NE(said.find("Exit status: 0"), std::string::npos) << said;
    }
    EXPECT_FALSE(fs::exists(dir / "o.wav"));
    EXPECT_FALSE(fs::exists(dir / "o.voi"));
  }
}

// A range the file does not hold, or one past its end, is told in the
// terms it was given in: times as times and the file's length as how long
// it lasts, samples and bytes as counts of them; the same words from each
// tool. tone.voi: 2,072 bytes, 16,576 samples, 0:01.000.
TEST_F(ToolCli, RangesAreToldInTheTermsTheyWereGivenIn) {
  temp.write("one.voi", {0x0F});
  struct Case {
    const char* tool;
    std::vector<std::string> args;  // before the file (voi2wav writes to -)
    const char* file;
    int status;
    std::string err;  // all of standard error
  };
  const Case cases[] = {
      {VOI2WAV_BINARY,
       {"--from", "1:00"},
       "tone.voi",
       1,
       "voi2wav: bad range: 1:00 to the end of tone.voi, which lasts 0:01.000\n"},
      {VOIPLAY_BINARY,
       {"-q", "--from", "1:00"},
       "tone.voi",
       1,
       "voiplay: bad range: 1:00 to the end of tone.voi, which lasts 0:01.000\n"},
      {VOI2WAV_BINARY,
       {"--from", "2"},
       "tone.voi",
       1,
       "voi2wav: bad range: 2 to the end of tone.voi, which lasts 0:01.000\n"},
      {VOI2WAV_BINARY,
       {"-f", "0.75", "-E", "=0.5"},
       "tone.voi",
       1,
       "voi2wav: bad range: 0.75 to 0.5 of tone.voi, which lasts 0:01.000\n"},
      {VOIPLAY_BINARY,
       {"-q", "-f", "0.75", "-E", "0.5"},
       "tone.voi",
       1,
       "voiplay: bad range: 0.75 to 0.5 of tone.voi, which lasts 0:01.000\n"},
      // The length in the unit of --from when both are given.
      {VOI2WAV_BINARY,
       {"--from", "1:00", "--to", "3000b"},
       "tone.voi",
       1,
       "voi2wav: bad range: 1:00 to 3000b of tone.voi, which lasts 0:01.000\n"},
      {VOI2WAV_BINARY,
       {"--from", "16576s"},
       "tone.voi",
       1,
       "voi2wav: bad range: 16576s to the end of tone.voi, which has 16576 samples\n"},
      // 3 samples: nearer the first byte's start than its end.
      {VOI2WAV_BINARY,
       {"-E", "3s"},
       "tone.voi",
       1,
       "voi2wav: bad range: the start to 3s of tone.voi, which has 16576 samples\n"},
      {VOI2WAV_BINARY,
       {"--from", "2072b"},
       "tone.voi",
       1,
       "voi2wav: bad range: 2072b to the end of tone.voi, which has 2072 bytes\n"},
      {VOI2WAV_BINARY,
       {"--from", "1b"},
       "one.voi",
       1,
       "voi2wav: bad range: 1b to the end of one.voi, which has 1 byte\n"},
      {VOIPLAY_BINARY,
       {"-q", "--from", "=1b"},
       "one.voi",
       1,
       "voiplay: bad range: 1b to the end of one.voi, which has 1 byte\n"},
      // Past the end: stopped there, said in --to's terms.
      {VOI2WAV_BINARY,
       {"--to", "1:00"},
       "tone.voi",
       0,
       "voi2wav: --to is past the end of tone.voi (0:01.000); stopping there\n"},
      {VOI2WAV_BINARY,
       {"--to", "3000b"},
       "tone.voi",
       0,
       "voi2wav: --to is past the end of tone.voi (2072 bytes); stopping there\n"},
      {VOI2WAV_BINARY,
       {"--from", "0.5", "--to", "20000s"},
       "tone.voi",
       0,
       "voi2wav: --to is past the end of tone.voi (16576 samples); stopping there\n"},
      {VOIPLAY_BINARY,
       {"-q", "--from", "0.9", "--to", "20000s"},
       "tone.voi",
       0,
       "voiplay: --to is past the end of tone.voi (16576 samples); stopping there\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.emplace_back(c.file);
    if (std::string(c.tool) == VOI2WAV_BINARY) args.emplace_back("-");
    SCOPED_TRACE(fs::path(c.tool).filename().string() + " " + testing::PrintToString(args));
    const Result run = Run(c.tool, args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
}

// voiinfo: one line a file, to standard output; a file it cannot read to
// standard error; status 1 once any file is not a voice file.
TEST_F(ToolCli, VoiinfoSaysWhatEachFileHolds) {
  temp.write("ones.voi", {0xFF, 0x01, 0x00, 0x00});  // 9 samples of 32 at 1
  temp.write("one.voi", {0x0F});                     // 1 byte, 4 samples of 8 at 1
  // 192 KiB with holes: 64 KiB of silence that takes no room, 64 KiB of
  // samples at 1 but the very last (its low bit), 64 KiB of holes again
  // but for 7 bytes of 0Fh in the middle: (524,287 + 28) of 1,572,864
  // samples at 1, 33.3%.
  {
    std::fstream sparse(dir / "sparse.voi", std::ios::binary | std::ios::out);
    fs::resize_file(dir / "sparse.voi", 3 << 16);
    sparse.seekp(1 << 16);
    std::string ones(1 << 16, '\xFF');
    ones.back() = '\xFE';
    sparse.write(ones.data(), static_cast<std::streamsize>(ones.size()));
    sparse.seekp(5 << 15);
    sparse.write("\x0F\x0F\x0F\x0F\x0F\x0F\x0F", 7);
  }
  struct Case {
    std::vector<std::string> files;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"tone.voi"},
       0,
       "tone.voi: voice file, 2072 bytes, 16576 samples, 0:01.000 at 16571.97 samples/s, 50.0% "
       "of samples at 1\n",
       ""},
      {{"ones.voi"},
       0,
       "ones.voi: voice file, 4 bytes, 32 samples, 0:00.002 at 16571.97 samples/s, 28.1% of "
       "samples at 1\n",
       ""},
      {{"one.voi"},
       0,
       "one.voi: voice file, 1 byte, 8 samples, 0:00.000 at 16571.97 samples/s, 50.0% of "
       "samples at 1\n",
       ""},
      {{"tone.wav"},
       1,
       "tone.wav: not a voice file: WAV audio, 8044 bytes (convert it: wav2voi tone.wav "
       "tone.voi)\n",
       ""},
      {{"empty.voi"}, 1, "empty.voi: empty, not a voice file (0 bytes)\n", ""},
      {{"sparse.voi"},
       0,
       "sparse.voi: voice file, 196608 bytes, 1572864 samples, 1:34.911 at 16571.97 samples/s, "
       "33.3% of samples at 1\n",
       ""},
      {{"missing.voi", "ones.voi"},
       1,
       "ones.voi: voice file, 4 bytes, 32 samples, 0:00.002 at 16571.97 samples/s, 28.1% of "
       "samples at 1\n",
       "voiinfo: cannot read missing.voi: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.files));
    const Result run = Run(VOIINFO_BINARY, c.files);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  // Standard input, from a file and from a pipe.
  const int in = open((dir / "tone.voi").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  Result run = Run(VOIINFO_BINARY, {"-"}, in);
  close(in);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, 30), "-: voice file, 2072 bytes, 165");
  // A file on standard input is what is left of it from where it stands,
  // and read through once.
  run = shell("(dd bs=72 count=1 of=/dev/null status=none && '" VOIINFO_BINARY "' - -) < tone.voi");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "-: voice file, 2000 bytes, 16000 samples, 0:00.965 at 16571.97 samples/s, 50.0% of "
            "samples at 1\n-: empty, not a voice file (0 bytes)\n");
  run = shell("cat tone.wav | '" VOIINFO_BINARY "' -");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.substr(0, 33), "-: not a voice file: WAV audio, 8");
}

// No tool and no copy is written over what it is made from, by its name
// or through a link: the one line naming the output, status 2, and the
// input left as it was. A name for a new file, or another file, is
// written.
TEST_F(ToolCli, NoOutputIsWrittenOverItsInput) {
  fs::create_symlink("tone.voi", dir / "link.voi");
  fs::create_symlink("tone.wav", dir / "link.wav");
  fs::create_hard_link(dir / "tone.voi", dir / "hard.voi");
  const std::string voice = slurp(dir / "tone.voi");
  const std::string wav = slurp(dir / "tone.wav");
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    const char* line;  // on standard error; empty: status 0
  };
  const Case cases[] = {
      {VOI2WAV_BINARY,
       {"tone.voi", "tone.voi"},
       "voi2wav: tone.voi: the input itself; give the output another name\n"},
      {VOI2WAV_BINARY,
       {"tone.voi", "link.voi"},
       "voi2wav: link.voi: the input itself; give the output another name\n"},
      {VOI2WAV_BINARY,
       {"tone.voi", "hard.voi"},
       "voi2wav: hard.voi: the input itself; give the output another name\n"},
      {WAV2VOI_BINARY,
       {"-q", "tone.wav", "tone.wav"},
       "wav2voi: tone.wav: the input itself; give the output another name\n"},
      {WAV2VOI_BINARY,
       {"-q", "link.wav", "tone.wav"},
       "wav2voi: tone.wav: the input itself; give the output another name\n"},
      {MALVIX_BINARY,
       {"-o", "tone.voi", "tone.voi"},
       "malvix: tone.voi: the file edited itself; copies go to another name\n"},
      {MALVIX_BINARY,
       {"-o", "link.voi", "hard.voi"},
       "malvix: link.voi: the file edited itself; copies go to another name\n"},
      {VOI2WAV_BINARY, {"-q", "tone.voi", "new.wav"}, ""},
      {WAV2VOI_BINARY, {"-q", "tone.wav", "new.voi"}, ""},
  };
  for (const Case& c : cases) {
    const Result run = Run(c.tool, c.args);
    const std::string said = c.args.back();
    if (*c.line == '\0') {
      EXPECT_EQ(run.status, 0) << said << ": " << run.err;
    } else {
      EXPECT_EQ(run.status, 2) << said;
      EXPECT_EQ(run.err, c.line);
    }
    EXPECT_EQ(slurp(dir / "tone.voi"), voice) << said;
    EXPECT_EQ(slurp(dir / "tone.wav"), wav) << said;
  }
}

// An audio file given where a voice file belongs: every tool refuses it
// with the same line and status 1, the suggested command's names quoted for
// the shell (a name that begins with '-' behind ./), and voi2wav leaves no
// output behind (it would be noise).
TEST_F(ToolCli, EveryToolRefusesAnAudioFileWithTheCommandThatConvertsIt) {
  const Result sox = shell(
      "sox tone.wav tone.flac && sox tone.wav tone.ogg && cp tone.wav \"my talk's.wav\" && "
      "cp tone.flac 'a$b;c.flac' && cp tone.wav ./-x.wav");
  ASSERT_EQ(sox.status, 0) << sox.err;
  struct Case {
    std::string file;
    std::string format;
    std::string command;  // what the line suggests
  };
  const Case cases[] = {
      {"tone.wav", "WAV audio", "wav2voi tone.wav tone.voi"},
      {"tone.flac", "FLAC audio", "wav2voi tone.flac tone.voi"},
      {"tone.ogg", "Ogg audio", "wav2voi tone.ogg tone.voi"},
      {"my talk's.wav", "WAV audio", R"(wav2voi 'my talk'\''s.wav' 'my talk'\''s.voi')"},
      {"a$b;c.flac", "FLAC audio", "wav2voi 'a$b;c.flac' 'a$b;c.voi'"},
      {"-x.wav", "WAV audio", "wav2voi ./-x.wav ./-x.voi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string tail =
        c.file + " is " + c.format + ", not a voice file; convert it first: " + c.command + "\n";
    const std::pair<std::string, std::vector<std::string>> runs[] = {
        {VOI2WAV_BINARY, {"--", c.file, "o.wav"}}, {VOIPLAY_BINARY, {"--", c.file}}};
    for (const auto& [tool, args] : runs) {
      std::string name = fs::path(tool).filename();
      const Result run = Run(tool, args);
      EXPECT_EQ(run.status, 1) << name;
      EXPECT_EQ(run.err, name.append(": ").append(tail));
      EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(dir / "o.wav"));
    const Result info = Run(VOIINFO_BINARY, {"--", c.file});
    EXPECT_EQ(info.status, 1);
    EXPECT_TRUE(info.out.starts_with(c.file + ": not a voice file: " + c.format + ", "))
        << info.out;
    EXPECT_EQ(info.out.substr(info.out.find(" (convert")), " (convert it: " + c.command + ")\n");
    // The suggestion, run as it is written, makes the voice file it names.
    const Result converted = shell("'" WAV2VOI_BINARY "'" + c.command.substr(7));
    EXPECT_EQ(converted.status, 0) << converted.err;
  }
  // From a pipe, from its start and from further on.
  for (const std::string from : {"0", "10b"}) {
    const Result run = shell("cat tone.flac | '" VOI2WAV_BINARY "' --from " + from + " - o.wav");
    EXPECT_EQ(run.status, 1) << from;
    EXPECT_EQ(run.err,
              "voi2wav: - is FLAC audio, not a voice file; convert it first: wav2voi - OUT.voi\n");
  }
  EXPECT_FALSE(fs::exists(dir / "o.wav"));
}

// The write end of the FIFO `fifo` once `child` has opened it for reading;
// -1 when the child ends first or has not opened it within 30 s.
int writeEndOnceRead(const fs::path& fifo, pid_t child) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < limit) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, 0);
      return fd;
    }
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child) {
      return -1;  // ended without reading it
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Waits until the pipe whose write end is `fd` is empty (its reader has
// taken what was written), for 30 s at most; false if it never empties.
bool drained(int fd) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int waiting = 1;
  while (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return waiting == 0;
}

// SIGPIPE ignored while it lives: a write into a FIFO whose reader has
// gone fails the test instead of ending it.
struct IgnoringSigpipe {
  IgnoringSigpipe() { before = signal(SIGPIPE, SIG_IGN); }
  ~IgnoringSigpipe() { signal(SIGPIPE, before); }
  IgnoringSigpipe(const IgnoringSigpipe&) = delete;
  IgnoringSigpipe& operator=(const IgnoringSigpipe&) = delete;
  sighandler_t before;
};

// voiplay copies standard input (a pipe) or a named FIFO to its end before
// it plays. A signal while it reads, the writer still there, ends it, and
// no copy is left in $TMPDIR: the copy never has a name there.
TEST_F(ToolCli, VoiplayLeavesNoCopyOfAStreamWhenASignalEndsIt) {
  const IgnoringSigpipe ignoring;
  ASSERT_EQ(mkfifo((dir / "voice.fifo").c_str(), 0600), 0);
  const char* before = getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  const std::vector<uint8_t> voice(4096, 0x0F);
  for (const bool fifo : {false, true}) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(fifo ? "voice.fifo" : "a pipe on standard input") + ", " +
                   strsignal(signal));
      // A temporary folder of the case's own.
      const fs::path scratch = dir / ("tmp-" + std::to_string(fifo) + "-" + std::to_string(signal));
      fs::create_directory(scratch);
      setenv("TMPDIR", scratch.c_str(), 1);
      std::array<int, 2> pipeFds{-1, -1};
      if (!fifo) {
        ASSERT_EQ(pipe2(pipeFds.data(), O_CLOEXEC), 0);
      }
      const pid_t child = testing_support::start(
          {{VOIPLAY_BINARY, fifo ? "voice.fifo" : "-"}, dir, fifo ? -1 : pipeFds[0]});
      if (!fifo) close(pipeFds[0]);
      const int writer = fifo ? writeEndOnceRead(dir / "voice.fifo", child) : pipeFds[1];
      EXPECT_GE(writer, 0) << "voiplay did not open the FIFO";
      // Once voiplay has taken these bytes it is copying the stream.
      if (writer >= 0) {
        EXPECT_EQ(write(writer, voice.data(), voice.size()), static_cast<ssize_t>(voice.size()));
        EXPECT_TRUE(drained(writer)) << "voiplay did not read the stream";
      }
      kill(child, signal);
      const Result run = testing_support::finish(child, dir);
      if (writer >= 0) close(writer);
      EXPECT_TRUE(run.signal == signal || run.status == 128 + signal)
          << "status " << run.status << ", signal " << run.signal;
      EXPECT_TRUE(fs::is_empty(scratch)) << fs::directory_iterator(scratch)->path();
    }
  }
  if (before != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// A FIFO named as FILE is read as standard input is: to its end, then
// played, or refused as an empty, too short or audio file is.
TEST_F(ToolCli, VoiplayPlaysWhatIsWrittenIntoAFifo) {
  const IgnoringSigpipe ignoring;
  ASSERT_EQ(mkfifo((dir / "voice.fifo").c_str(), 0600), 0);
  temp.write("short.voi", std::vector<uint8_t>(100, 0x0F));
  struct Case {
    std::string writes;  // the file written into the FIFO
    std::vector<std::string> args;
    int status;
    std::string err;  // for a refusal
  };
  const Case cases[] = {
      {"short.voi", {"-q", "voice.fifo"}, 0, ""},
      {"short.voi",
       {"--from", "100b", "voice.fifo"},
       1,
       "voiplay: bad range: 100b to the end of voice.fifo, which has 100 bytes\n"},
      {"empty.voi", {"voice.fifo"}, 1, "voiplay: voice.fifo is empty\n"},
      {"tone.wav",
       {"voice.fifo"},
       1,
       "voiplay: voice.fifo is WAV audio, not a voice file; convert it first: wav2voi "
       "voice.fifo voice.voi\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writes + " " + testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), VOIPLAY_BINARY);
    const pid_t child = testing_support::start({args, dir});
    const int writer = writeEndOnceRead(dir / "voice.fifo", child);
    EXPECT_GE(writer, 0) << "voiplay did not open the FIFO";
    if (writer >= 0) {
      const std::string bytes = slurp(dir / c.writes);
      EXPECT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(writer);
    }
    const Result run = testing_support::finish(child, dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
      EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(run.out, "");
  }
}

// A copy of the WAV file `wav` (a 44-byte header) cut after `keep` bytes:
// as it is, its header promising more than it holds, or with its sizes
// made to say what it holds.
std::string cutWav(std::string wav, std::size_t keep, bool fixHeader) {
  wav.resize(keep);
  const auto put = [&wav](std::size_t at, std::size_t value) {
    for (std::size_t i = 0; i < 4; ++i) wav[at + i] = static_cast<char>(value >> (8 * i));
  };
  if (fixHeader) {
    put(4, keep - 8);    // RIFF
    put(40, keep - 44);  // data
  }
  return wav;
}

// Bytes of a header, most significant first (AIFF) or least (WAV).
std::string bigEndian(uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes; i-- > 0;) out += static_cast<char>(value >> (8 * i));
  return out;
}
std::string littleEndian(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// 100,000 frames of 16-bit mono sound, a square wave, in the byte order of
// `order`.
std::string squareWave(std::string (*order)(uint64_t, int)) {
  std::string sound;
  for (int i = 0; i < 100000; ++i) sound += order((i / 50) % 2 == 0 ? 0x4000 : 0xC000, 2);
  return sound;
}

// That sound in a WAV file whose header gives `rate`.
std::string wavOfRate(uint32_t rate) {
  const std::string sound = squareWave(littleEndian);
  const std::string format = littleEndian(1, 2) + littleEndian(1, 2) + littleEndian(rate, 4) +
                             littleEndian(rate * 2ull, 4) + littleEndian(2, 2) +
                             littleEndian(16, 2);
  const std::string body = "WAVEfmt " + littleEndian(format.size(), 4) + format + "data" +
                           littleEndian(sound.size(), 4) + sound;
  return "RIFF" + littleEndian(body.size(), 4) + body;
}

// The same sound in an AIFF file whose COMM chunk gives the 80-bit
// extended float `top` (sign and exponent), `mantissa` as its rate.
std::string aiffOfRate(uint16_t top, uint64_t mantissa) {
  const std::string sound = squareWave(bigEndian);
  const std::string common = bigEndian(1, 2) + bigEndian(100000, 4) + bigEndian(16, 2) +
                             bigEndian(top, 2) + bigEndian(mantissa, 8);
  const std::string body = "AIFFCOMM" + bigEndian(common.size(), 4) + common + "SSND" +
                           bigEndian(sound.size() + 8, 4) + std::string(8, '\0') + sound;
  return "FORM" + bigEndian(body.size(), 4) + body;
}

// What goes wrong, said in the user's words, one line each, with the
// status: the command lines as a shell runs them (the tool's name stands
// for its binary).
TEST_F(ToolCli, EachMessageSaysWhatIsWrongInTheUsersWords) {
  const std::string wav = slurp(dir / "tone.wav");
  ASSERT_EQ(wav.substr(36, 4), "data");
  std::string damaged = wav;
  damaged.replace(24, 4, std::string(4, '\0'));  // sample rate 0
  std::ofstream(dir / "rate0.wav", std::ios::binary) << damaged;
  damaged = wav;
  damaged.replace(22, 2, std::string(2, '\0'));  // no channels
  std::ofstream(dir / "channels0.wav", std::ios::binary) << damaged;
  std::ofstream(dir / "cut.wav", std::ios::binary) << cutWav(wav, 4022, false);
  // Rates no conversion takes: 4 GHz, infinite, not a number.
  std::ofstream(dir / "ghz.wav", std::ios::binary) << wavOfRate(4'000'000'000u);
  std::ofstream(dir / "inf.aiff", std::ios::binary) << aiffOfRate(0x7FFF, 1ull << 63);
  std::ofstream(dir / "nan.aiff", std::ios::binary) << aiffOfRate(0x7FFF, 3ull << 62);
  { std::ofstream hours(dir / "hours.voi", std::ios::binary); }
  fs::resize_file(dir / "hours.voi", 8 << 20);  // 1:07:29.540 of silence
  const std::pair<std::string, std::string> binaries[] = {{"wav2voi", WAV2VOI_BINARY},
                                                          {"voi2wav", VOI2WAV_BINARY},
                                                          {"voiinfo", VOIINFO_BINARY},
                                                          {"voiplay", VOIPLAY_BINARY},
                                                          {"malvix", MALVIX_BINARY}};
  struct Case {
    std::string command;
    int status;
    std::string err;  // all of standard error
    std::string out = "";
  };
  const Case cases[] = {
      // Empty inputs.
      {"voi2wav empty.voi o.wav", 1, "voi2wav: empty.voi is empty\n"},
      {"voi2wav --from 10b --to 20b empty.voi o.wav", 1, "voi2wav: empty.voi is empty\n"},
      {": | voi2wav - o.wav", 1, "voi2wav: - is empty\n"},
      {"wav2voi empty.voi o.voi", 1, "wav2voi: empty.voi is empty\n"},
      {": | wav2voi - o.voi", 1, "wav2voi: - is empty\n"},
      {"wav2voi --compare - < empty.voi", 1, "wav2voi: - is empty\n"},
      // Damaged headers.
      {"wav2voi rate0.wav o.voi", 1,
       "wav2voi: cannot read rate0.wav: its header is damaged: it gives no sample rate\n"},
      {"cat rate0.wav | wav2voi - o.voi", 1,
       "wav2voi: cannot read -: its header is damaged: it gives no sample rate\n"},
      {"wav2voi channels0.wav o.voi", 1,
       "wav2voi: cannot read channels0.wav: its header is damaged: it gives no channels\n"},
      // Sample rates no conversion takes, before libsndfile's own words.
      {"wav2voi ghz.wav o.voi", 1,
       "wav2voi: cannot read ghz.wav: its sample rate, 4000000000 Hz, is more than the 1000000 "
       "Hz an input may have\n"},
      {"wav2voi inf.aiff o.voi", 1,
       "wav2voi: cannot read inf.aiff: its header gives an infinite sample rate\n"},
      {"cat inf.aiff | wav2voi - o.voi", 1,
       "wav2voi: cannot read -: its header gives an infinite sample rate\n"},
      {"wav2voi nan.aiff o.voi", 1,
       "wav2voi: cannot read nan.aiff: its header gives a sample rate that is not a number\n"},
      {"malvix ghz.wav", 1,
       "malvix: ghz.wav: is WAV audio that cannot be converted (its sample rate, 4000000000 Hz, "
       "is more than the 1000000 Hz an input may have)\n"},
      {"malvix inf.aiff", 1,
       "malvix: inf.aiff: is AIFF audio that cannot be converted (its header gives an infinite "
       "sample rate)\n"},
      {"voiinfo inf.aiff", 1, "",
       "inf.aiff: not a voice file: AIFF audio, 200054 bytes, that cannot be converted (its "
       "header gives an infinite sample rate)\n"},
      {"voiinfo ghz.wav", 1, "",
       "ghz.wav: not a voice file: WAV audio, 200044 bytes, that cannot be converted (its sample "
       "rate, 4000000000 Hz, is more than the 1000000 Hz an input may have)\n"},
      // A device that never ends is not read (the time limit only keeps a
      // fault from holding the test).
      {"timeout 20 voiinfo /dev/zero", 1,
       "voiinfo: cannot read /dev/zero: it is a device, not a file\n"},
      {"timeout 20 voiinfo - < /dev/zero", 1,
       "voiinfo: cannot read -: it is a device, not a file\n"},
      // Empty values, told apart from missing ones.
      {"voi2wav --rate= tone.voi o.wav", 2, "voi2wav: --rate: the value is empty\n"},
      {"voi2wav -r '' tone.voi o.wav", 2, "voi2wav: -r: the value is empty\n"},
      {"voi2wav tone.voi o.wav -r", 2, "voi2wav: -r: needs a value\n"},
      {"wav2voi --method '' tone.wav o.voi", 2, "wav2voi: --method: the value is empty\n"},
      {"voiplay --from= tone.voi", 2, "voiplay: --from: the value is empty\n"},
      {"malvix -o '' tone.voi", 2, "malvix: -o: the value is empty\n"},
      {"malvix --save-as= tone.voi", 2, "malvix: --save-as: the value is empty\n"},
      // An output that takes nothing.
      {"wav2voi tone.wav - >&-", 1, "wav2voi: cannot write -: standard output is closed\n"},
      {"voi2wav tone.voi - >&-", 1, "voi2wav: cannot write -: standard output is closed\n"},
      {"voiinfo tone.voi >&-", 1, "voiinfo: standard output is closed\n"},
      {"voiinfo tone.voi 1<tone.voi", 1, "voiinfo: standard output is open only for reading\n"},
      {"voiinfo tone.voi > /dev/full", 1,
       "voiinfo: cannot write standard output: No space left on device\n"},
      {"voiinfo -b tone.wav > /dev/full", 1,
       "voiinfo: cannot write standard output: No space left on device\n"},
      {"voiinfo --help > /dev/full", 1,
       "voiinfo: cannot write standard output: No space left on device\n"},
      {"wav2voi tone.wav - > /dev/full", 1, "wav2voi: cannot write -: No space left on device\n"},
      {"voi2wav tone.voi - > /dev/full", 1, "voi2wav: cannot write -: No space left on device\n"},
      {"malvix --help > /dev/full", 1,
       "malvix: cannot write standard output: No space left on device\n"},
      {"malvix --version >&-", 1, "malvix: standard output is closed\n"},
      // A WAV file that ends early is converted as far as it goes.
      {"wav2voi cut.wav cut.voi", 0,
       "wav2voi: warning: cut.wav ends early: its header promises 8000 bytes of sound, the file "
       "holds 3978; converting those\n"},
      // An hour and more as hours, minutes and seconds.
      {"voiinfo hours.voi", 0, "",
       "hours.voi: voice file, 8388608 bytes, 67108864 samples, 1:07:29.540 at 16571.97 "
       "samples/s, 0.0% of samples at 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string command = c.command;
    for (const auto& [name, binary] : binaries) {
      for (std::size_t at = 0; (at = command.find(name + " ", at)) != std::string::npos;) {
        command.replace(at, name.size(), "'" + binary + "'");
        at += binary.size() + 2;
      }
    }
    const Result run = shell(command);
    EXPECT_EQ(run.status, c.status);
    // A usage error's usage line aside.
    const std::size_t usage = run.err.find("\nusage: ");
    EXPECT_EQ(usage == std::string::npos ? run.err : run.err.substr(0, usage + 1), c.err);
    EXPECT_EQ(run.out, c.out);
    EXPECT_FALSE(fs::exists(dir / "o.wav"));
    EXPECT_FALSE(fs::exists(dir / "o.voi"));
  }
  // What is there of the WAV file that ends early is what a whole file of
  // those samples gives.
  std::ofstream(dir / "whole.wav", std::ios::binary) << cutWav(wav, 4022, true);
  ASSERT_EQ(Run(WAV2VOI_BINARY, {"-q", "whole.wav", "whole.voi"}).status, 0);
  EXPECT_GT(fs::file_size(dir / "cut.voi"), 0u);
  EXPECT_EQ(slurp(dir / "cut.voi"), slurp(dir / "whole.voi"));
}

// voiinfo's fields as soxi gives them, one line a file: the demo's, and a
// WAV file's where it has them (the rest said on standard error). The
// demo's duration is that of voi2wav's rendering of it, as soxi reads it,
// to one sample.
TEST_F(ToolCli, VoiinfoGivesOneFieldALineAsSoxiDoes) {
  const std::string demo = MALVIX_DEMO_VOI;
  const std::string refusal =
      "voiinfo: tone.wav is WAV audio, not a voice file; convert it first: wav2voi tone.wav "
      "tone.voi\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      // 74,514 bytes, 596,112 samples at 1,193,182 / 72 a second.
      {{"-D", demo}, 0, "35.971096\n", ""},
      {{"-s", demo}, 0, "596112\n", ""},
      {{"-r", demo}, 0, "16571.972222\n", ""},
      {{"-b", demo}, 0, "74514\n", ""},
      {{"-t", demo}, 0, "voi\n", ""},
      {{"--duration", demo, "tone.voi"}, 0, "35.971096\n1.000243\n", ""},
      {{"-D", "-b", demo}, 0, "74514\n", ""},  // the last given
      {{"-b", "tone.wav"}, 1, "8044\n", ""},
      {{"-t", "tone.wav", demo}, 1, "WAV audio\nvoi\n", ""},
      {{"-D", "tone.wav", demo}, 1, "35.971096\n", refusal},
      {{"-s", "tone.wav"}, 1, "", refusal},
      {{"-r", "tone.wav"}, 1, "", refusal},
      {{"-b", "empty.voi"}, 1, "0\n", ""},
      {{"-t", "empty.voi"}, 1, "", "voiinfo: empty.voi is empty, not a voice file\n"},
      {{"-D", "missing.voi"},
       1,
       "",
       "voiinfo: cannot read missing.voi: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result run = Run(VOIINFO_BINARY, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  // soxi's own reading: bytes as the file's size, the duration with six
  // decimals as soxi -D writes it.
  EXPECT_EQ(shell("soxi -D tone.wav").out, "0.500000\n");
  EXPECT_EQ(Run(VOIINFO_BINARY, {"-b", "tone.wav"}).out,
            std::to_string(fs::file_size(dir / "tone.wav")) + "\n");
  ASSERT_EQ(Run(VOI2WAV_BINARY, {demo, "zar.wav"}).status, 0);
  const Result rate = shell("soxi -r zar.wav");
  const Result seconds = shell("soxi -D zar.wav");
  ASSERT_EQ(seconds.status, 0) << seconds.err;
  const double ours = std::stod(Run(VOIINFO_BINARY, {"-D", demo}).out);
  EXPECT_NEAR(std::stod(seconds.out), ours, 1.0 / std::stod(rate.out));
}

// Positions as times and as samples give the same output as the bytes
// they stand for.
TEST_F(ToolCli, Voi2wavTakesTimesAndSamplesAsTheBytesTheyStandFor) {
  temp.write("long.voi", std::vector<uint8_t>(3 * 2072, 0x33));
  ASSERT_EQ(
      Run(VOI2WAV_BINARY, {"long.voi", "bytes.wav", "--from", "1036b", "--to", "4143b"}).status, 0);
  ASSERT_EQ(Run(VOI2WAV_BINARY, {"long.voi", "times.wav", "-f", "0.5", "-E", "0:02"}).status, 0);
  // Samples 8,286 and 33,144: the nearest bytes, 1,036 and 4,143.
  ASSERT_EQ(
      Run(VOI2WAV_BINARY, {"long.voi", "samples.wav", "-f", "=8286s", "-E", "=33144s"}).status, 0);
  EXPECT_EQ(slurp(dir / "times.wav"), slurp(dir / "bytes.wav"));
  EXPECT_EQ(slurp(dir / "samples.wav"), slurp(dir / "bytes.wav"));
  EXPECT_GT(fs::file_size(dir / "times.wav"), 44u);
}

// A 16-bit mono WAV file's samples as numbers, and its rate.
std::vector<double> readSound(const fs::path& path, int& rate) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr || info.channels != 1) return {};
  std::vector<double> x(static_cast<std::size_t>(info.frames));
  x.resize(static_cast<std::size_t>(sf_readf_double(file, x.data(), info.frames)));
  sf_close(file);
  rate = info.samplerate;
  return x;
}

// Rising crossings of zero (with hysteresis) a second, over the middle of x.
double frequency(const std::vector<double>& x, int rate) {
  const std::size_t from = x.size() / 4;
  const std::size_t to = x.size() * 3 / 4;
  int crossings = 0;
  bool low = x[from] < 0;
  for (std::size_t n = from; n < to; ++n) {
    if (low && x[n] > 0.05) {
      ++crossings;
      low = false;
    } else if (!low && x[n] < -0.05) {
      low = true;
    }
  }
  return crossings * static_cast<double>(rate) / static_cast<double>(to - from);
}

// sox's tone through two pipes and both tools into sox again: 440 Hz for
// 2 s going in, 440 Hz for 2 s coming out. The same through FLAC, which
// libsndfile cannot read from a pipe as it comes, gives the same bytes.
TEST_F(ToolCli, AToneThroughPipesKeepsItsFrequencyAndLength) {
  const std::string tone = "sox -R -D -n -r 44100 -c 1 -b 16 -t wav - synth 2 sine 440 ";
  const std::string tools = "'" WAV2VOI_BINARY "' - - | '" VOI2WAV_BINARY "' - - ";
  Result run = shell(tone + "| " + tools + "| sox -t wav - -t wav out.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  int rate = 0;
  const std::vector<double> heard = readSound(dir / "out.wav", rate);
  ASSERT_EQ(rate, 44100);
  // 2 s are 33,144 samples at the player's rate, 4,143 bytes, which last
  // 2.0000034 s: 88,201 samples at 44.1 kHz, the last one begun.
  EXPECT_EQ(heard.size(), 88201u);
  EXPECT_NEAR(frequency(heard, rate), 440.0, 2.0);

  const std::string flac = "sox -R -D -n -r 44100 -c 1 -b 16 -t flac - synth 2 sine 440 ";
  run = shell(tone + "| '" WAV2VOI_BINARY "' - wav.voi && " + flac +
              "| '" WAV2VOI_BINARY "' - flac.voi");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::file_size(dir / "flac.voi"), 4143u);
  EXPECT_EQ(slurp(dir / "flac.voi"), slurp(dir / "wav.voi"));
}

// The tool on a pseudo-terminal as its standard error, its input a pipe
// that the test fills in two halves 1.2 s apart: the progress that shows
// there, all of it, once the tool has ended.
std::string progressShown(const std::vector<std::string>& args, const std::string& input,
                          int& status) {
  int master = -1;
  int slave = -1;
  std::array<int, 2> in{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(in.data()) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(in[1]);
    close(master);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(slave);
  const auto put = [&](std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to;) {
      const ssize_t n = write(in[1], input.data() + at, to - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  };
  // The tool reads the second half after 1.2 s, past the second it waits
  // before showing progress. The terminal is read on a thread of its own,
  // so that it never fills.
  std::string shown;
  std::thread reader([&] {
    std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t n = read(master, buffer.data(), buffer.size());
      if (n <= 0) break;  // EIO once the tool has ended and closed the terminal
      shown.append(buffer.data(), static_cast<std::size_t>(n));
    }
  });
  put(0, input.size() / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  put(input.size() / 2, input.size());
  close(in[1]);
  int raw = 0;
  waitpid(child, &raw, 0);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  reader.join();
  close(master);
  return shown;
}

TEST(ToolProgress, ShowsOnATerminalForLongWorkUnlessQuiet) {
  testing_support::TempDir temp;
  // A WAV file for wav2voi (4 s at 8 kHz), a voice file for voi2wav (2 s).
  const Result sox = runTool(
      {{"/bin/sh", "-c", "sox -n -r 8000 -c 1 -b 16 tone.wav synth 4 sine 440"}, temp.path()});
  ASSERT_EQ(sox.status, 0) << sox.err;
  const std::string wav = slurp(temp.path() / "tone.wav");
  const std::string voice(4144, '\x0F');
  const std::string out = (temp.path() / "out").string();
  // How the terminal is left: the work's last line, whole, or the line
  // erased (wav2voi's reading, when no line of its encoding was due).
  const std::string erased = "\r\x1B[K";
  const std::string encoded = "\rwav2voi: encoding -  100%\x1B[K\r\n";
  struct Case {
    std::vector<std::string> args;
    const std::string& input;
    const char* shows;  // nullptr: nothing
    std::vector<std::string> endings;
  };
  const Case cases[] = {
      {{WAV2VOI_BINARY, "-", out}, wav, "\rwav2voi: reading -  ", {erased, encoded}},
      {{WAV2VOI_BINARY, "-m", "lookahead", "-", out},
       wav,
       "\rwav2voi: reading -  ",
       {erased, encoded}},
      {{WAV2VOI_BINARY, "-q", "-", out}, wav, nullptr, {}},
      {{VOI2WAV_BINARY, "-", out},
       voice,
       "\rvoi2wav: -  0:0",
       {"\rvoi2wav: -  0:02.000\x1B[K\r\n"}},
      {{VOI2WAV_BINARY, "-E", "3.0", "-", out},
       voice,
       "\rvoi2wav: -  0:0",
       // The stream ends before --to: all of it rendered, then the warning.
       {"\rvoi2wav: -  0:02.000 of 0:02.000   100%\x1B[K\r\nvoi2wav: --to is past the end of - "
        "(0:02.000); stopping there\r\n"}},
      {{VOI2WAV_BINARY, "--quiet", "--to", "2.0", "-", out}, voice, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    int status = -1;
    const std::string shown = progressShown(c.args, c.input, status);
    EXPECT_EQ(status, 0);
    if (c.shows == nullptr) {
      EXPECT_EQ(shown, "");
      continue;
    }
    EXPECT_EQ(shown.substr(0, std::string(c.shows).size()), c.shows) << shown;
    const bool endsWell = std::any_of(c.endings.begin(), c.endings.end(),
                                      [&](const std::string& e) { return shown.ends_with(e); });
    EXPECT_TRUE(endsWell) << shown;
  }
}

}  // namespace
