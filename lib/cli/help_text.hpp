// Every program's --help text in one layout: what the program does, a
// blank line, its options under their heading with -h and --version last,
// a blank line, any notes and a blank line after them, then its exit
// statuses. (The usage line before it is command_line.hpp's.)
#pragma once

#include <string>

namespace malvix::cli {

// The heading of the options, saying how a value may be written.
inline constexpr const char* kOptionsHeading =
    "Options (a value as --name VALUE, --name=VALUE, -x VALUE or -xVALUE):\n";

// The lines of -h and --version, the last options of every program.
inline constexpr const char* kStandardOptionsHelp =
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n";

struct Help {
  std::string about{};                           // whole lines
  std::string optionsHeading = kOptionsHeading;  // whole lines
  std::string options{};                         // the program's own, whole lines
  std::string notes{};                           // paragraphs, whole lines; may be empty
  std::string exitStatus{};                      // what follows "Exit status: "
};

std::string helpText(const Help& help);

}  // namespace malvix::cli
