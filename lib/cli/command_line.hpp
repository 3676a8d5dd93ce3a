// The command-line convention every program of the project follows, on top
// of getopt_long: long options as --name VALUE or --name=VALUE (or any
// unambiguous beginning of the name), short ones as -x VALUE or -xVALUE,
// options and operands in any order, "--" ending the options, "-" an
// operand (standard input or output, as the program takes it), -h/--help
// and --version answered here. A usage error is one line on standard error
// naming the argument and why ("--rate 7999: below 8000"), and the exit
// status 2; when the command line's shape is wrong (an option not known, an
// operand missing or too many) the usage line follows it.
//
// Nothing here knows any one program: each gives its name, its usage line,
// its help text and its options.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace malvix::cli {

// The exit statuses of every program of the project.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Option {
  std::string name;    // the long name, without its dashes: "rate"; "" for a letter alone
  char letter = '\0';  // the short form: 'r'; '\0' for none
  bool takesValue = false;
  // Takes one occurrence of the option, in command-line order, with its
  // value ("" for an option without one). Returns why the value is refused
  // ("below 8000"), or an empty string when it is taken.
  std::function<std::string(std::string_view value)> take;
};

struct Program {
  std::string name;   // "voi2wav": the start of each message
  std::string usage;  // what follows "usage: ": "voi2wav [OPTIONS] IN OUT"
  std::string help;   // the text of --help after the usage line
};

struct Parsed {
  // Set when the program should end at once with this status: after
  // --help or --version (0), or a usage error (2), already written.
  std::optional<int> exitStatus;
  std::vector<std::string> operands;  // the arguments that are not options, in order
};

// Parses `argv` by `options`. -h, --help and --version are taken here and
// must not be among `options`. Help and version go to standard output,
// usage errors to standard error.
Parsed parse(const Program& program, const std::vector<Option>& options, int argc, char** argv);

// Writes a usage error ("NAME: MESSAGE", then the usage line) on standard
// error and returns kExitUsage: for an option not known, an operand
// missing or too many.
int usageError(const Program& program, std::string_view message);

// Writes a value refused ("NAME: MESSAGE", the one line) on standard error
// and returns kExitUsage: an option's value, an operand's or an
// environment variable's that the program does not take.
int refuseValue(const Program& program, std::string_view message);

// The operands' count checked against the names the program expects
// (`names`, e.g. {"IN", "OUT"}): an empty string, or the usage error's
// message, naming what is missing or the first operand too many.
std::string checkOperands(const std::vector<std::string>& operands,
                          const std::vector<std::string>& names);

// "NAME (Malvix) VERSION": the line --version writes.
std::string versionLine(std::string_view name);

}  // namespace malvix::cli
