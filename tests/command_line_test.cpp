// The command-line convention shared by the programs (getopt_long): a table
// of command lines, each with what the parser must take, leave as operands,
// write and answer.
#include "lib/cli/command_line.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "lib/cli/help_text.hpp"
#include "lib/cli/hertz.hpp"
#include "malvix_version.hpp"

namespace {

namespace cli = malvix::cli;

struct Outcome {
  std::optional<int> status;
  std::vector<std::string> operands;
  std::vector<std::string> taken;  // "name=value", in the order taken
  std::string out, err;
};

Outcome parse(std::vector<std::string> args) {
  const cli::Program program{"tool", "tool [OPTIONS] IN OUT", "Help text.\n"};
  Outcome o;
  const auto record = [&o](const char* name) {
    return [&o, name](std::string_view value) -> std::string {
      o.taken.push_back(std::string(name) + "=" + std::string(value));
      return {};
    };
  };
  const std::vector<cli::Option> options = {
      {"rate", 'r', true,
       [&o](std::string_view value) -> std::string {
         int rate = 0;
         const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), rate);
         if (ec != std::errc() || end != value.data() + value.size()) return "not a number";
         if (rate < 8000) return "below 8000";
         o.taken.push_back("rate=" + std::string(value));
         return {};
       }},
      {"quiet", 'q', false, record("quiet")},
      {"from", '\0', true, record("from")},
      {"no-gate", '\0', false, record("no-gate")},
      {"no-filter", '\0', false, record("no-filter")},
      // A letter alone, without a long name: one kept to say what replaced it.
      {"", 't', true, [](std::string_view) -> std::string { return "is --to now"; }},
      {"", 'k', false, record("k")},
  };
  args.insert(args.begin(), "tool");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const cli::Parsed parsed =
      cli::parse(program, options, static_cast<int>(args.size()), argv.data());
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  o.status = parsed.exitStatus;
  o.operands = parsed.operands;
  return o;
}

using Strings = std::vector<std::string>;

TEST(CommandLine, EachCommandLineIsTakenAsUsersKnowIt) {
  struct Case {
    Strings args;
    std::optional<int> status;
    Strings operands;
    Strings taken;
    std::string err;     // the first line of standard error
    bool usage = false;  // a usage error of the command line's shape: the usage line follows
  };
  const std::string usage = "usage: tool [OPTIONS] IN OUT   (tool --help for more)\n";
  const Case cases[] = {
      // Values in every form; options and operands in any order.
      {{"in", "out"}, {}, {"in", "out"}, {}, ""},
      {{"--rate", "9000", "in", "out"}, {}, {"in", "out"}, {"rate=9000"}, ""},
      {{"in", "--rate=9000", "out"}, {}, {"in", "out"}, {"rate=9000"}, ""},
      {{"in", "out", "-r", "9000"}, {}, {"in", "out"}, {"rate=9000"}, ""},
      {{"-r9000", "in", "out"}, {}, {"in", "out"}, {"rate=9000"}, ""},
      {{"-qr", "9000", "in"}, {}, {"in"}, {"quiet=", "rate=9000"}, ""},
      {{"--ra=9000", "--no-g"}, {}, {}, {"rate=9000", "no-gate="}, ""},  // unique beginnings
      {{"--from", "-5", "x"}, {}, {"x"}, {"from=-5"}, ""},  // a value may begin with '-'
      // "-" is an operand; after "--" everything is.
      {{"-", "-"}, {}, {"-", "-"}, {}, ""},
      {{"--", "-q", "--rate"}, {}, {"-q", "--rate"}, {}, ""},
      {{"-q", "--", "-"}, {}, {"-"}, {"quiet="}, ""},
      // Help and version end the parse with status 0.
      {{"--help"}, 0, {}, {}, ""},
      {{"-h", "--bogus"}, 0, {}, {}, ""},
      {{"in", "--version"}, 0, {}, {}, ""},
      // Usage errors: the argument and why, status 2.
      {{"--rate", "7999", "in"}, 2, {}, {}, "tool: --rate 7999: below 8000"},
      {{"-r", "7999"}, 2, {}, {}, "tool: -r 7999: below 8000"},
      {{"--rate=fast"}, 2, {}, {}, "tool: --rate fast: not a number"},
      {{"in", "--rate"}, 2, {}, {}, "tool: --rate: needs a value"},
      {{"in", "-r"}, 2, {}, {}, "tool: -r: needs a value"},
      {{"--rate="}, 2, {}, {}, "tool: --rate: the value is empty"},
      {{"-r", ""}, 2, {}, {}, "tool: -r: the value is empty"},
      {{"--rate", "", "in"}, 2, {}, {}, "tool: --rate: the value is empty"},
      {{"--bogus=1", "in"}, 2, {}, {}, "tool: --bogus: unknown option", true},
      {{"-x"}, 2, {}, {}, "tool: -x: unknown option", true},
      {{"-qx"}, 2, {}, {"quiet="}, "tool: -x: unknown option", true},
      {{"--quiet=yes"}, 2, {}, {}, "tool: --quiet: takes no value"},
      {{"--help=me"}, 2, {}, {}, "tool: --help: takes no value"},
      {{"--no"}, 2, {}, {}, "tool: --no: ambiguous (--no-gate, --no-filter)", true},
      // Letters alone: never reached by a long name.
      {{"-t", "5", "in"}, 2, {}, {}, "tool: -t 5: is --to now"},
      {{"-t"}, 2, {}, {}, "tool: -t: needs a value"},
      {{"-kq", "in"}, {}, {"in"}, {"k=", "quiet="}, ""},
      {{"--t", "5"}, 2, {}, {}, "tool: --t: unknown option", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome o = parse(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.taken, c.taken);
    if (!c.status) {
      EXPECT_EQ(o.operands, c.operands);
    }
    if (c.status == 2) {
      // A value refused is the one line; an option not known, the usage after it.
      EXPECT_EQ(o.err, c.err + "\n" + (c.usage ? usage : ""));
      EXPECT_EQ(o.out, "");
    } else {
      EXPECT_EQ(o.err, "");
    }
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  EXPECT_EQ(parse({"--help"}).out, "usage: tool [OPTIONS] IN OUT\nHelp text.\n");
  EXPECT_EQ(parse({"--version"}).out, std::string("tool (Malvix) ") + cli::kMalvixVersion + "\n");
  EXPECT_NE(std::string(cli::kMalvixVersion), "");
}

// Every program's help in one layout: the blank lines between the parts,
// the standard options last among the options, notes only when given.
TEST(CommandLine, HelpTextsShareOneLayout) {
  const std::string standard =
      "  -h, --help            show this help and exit\n"
      "      --version         show the version and exit\n";
  struct Case {
    cli::Help help;
    std::string text;
  };
  const Case cases[] = {
      {{.about = "Does it.\n", .options = "  -q  quiet\n", .exitStatus = "0 done.\n"},
       "Does it.\n\n" + std::string(cli::kOptionsHeading) + "  -q  quiet\n" + standard +
           "\nExit status: 0 done.\n"},
      {{.about = "Does it.\n",
        .optionsHeading = "Options:\n",
        .options = "",
        .notes = "Note one.\n\nNote two.\n",
        .exitStatus = "0 done;\n1 not.\n"},
       "Does it.\n\nOptions:\n" + standard +
           "\nNote one.\n\nNote two.\n\nExit status: 0 done;\n1 not.\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::helpText(c.help), c.text);
}

TEST(CommandLine, OperandsAreCountedAgainstTheNamesExpected) {
  struct Case {
    Strings operands;
    std::string message;
  };
  const Case cases[] = {
      {{"a", "b"}, ""},
      {{"a"}, "missing OUT"},
      {{}, "missing IN and OUT"},
      {{"a", "b", "c", "d"}, "c: unexpected argument (expected IN OUT)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::checkOperands(c.operands, {"IN", "OUT"}), c.message)
        << testing::PrintToString(c.operands);
  }
}

// Rates as SoX takes them: Hz, or kHz with a k, in whole Hz.
TEST(Hertz, RatesInHzOrKhz) {
  struct Case {
    const char* text;
    std::optional<uint64_t> hz;  // none: refused
  };
  const Case cases[] = {
      {"48000", 48000},
      {"8000", 8000},
      {"48k", 48000},
      {"44.1k", 44100},
      {"22.05k", 22050},
      {"11.025k", 11025},
      {"44.1000k", 44100},
      {"0k", 0},
      {"384k", 384000},
      {"999999999", 999999999},
      {"44.1", std::nullopt},      // Hz are whole
      {"44.1005k", std::nullopt},  // so are kHz's Hz
      {"", std::nullopt},
      {"k", std::nullopt},
      {".5k", std::nullopt},
      {"48K", std::nullopt},
      {"48kk", std::nullopt},
      {"-8000", std::nullopt},
      {"+8000", std::nullopt},
      {"48 k", std::nullopt},
      {"44.k", std::nullopt},
      {"1000000000", std::nullopt},  // past any rate
  };
  for (const Case& c : cases) EXPECT_EQ(cli::parseHertz(c.text), c.hz) << c.text;
}

}  // namespace
