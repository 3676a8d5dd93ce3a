#include "lib/cli/standard_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "lib/files/error_text.hpp"
#include "lib/process/standard_descriptors.hpp"

namespace malvix::cli {

namespace {

// The program's name, for the line at the end.
std::string& checkedProgram() {
  static std::string name;
  return name;
}

// The line the check writes when standard output failed with `code`
// (errno's; 0 when unknown): a closed or read-only one said so.
std::string failureLine(const std::string& program, int code) {
  if (const std::string why = process::whyStandardOutputTakesNoWrites(); !why.empty()) {
    return program + ": " + why + "\n";
  }
  return program + ": cannot write standard output: " + files::errorText(code) + "\n";
}

void checkAtExit() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int code = flushed ? 0 : errno;
  if (flushed && std::ferror(stdout) == 0) return;
  const std::string line = failureLine(checkedProgram(), code);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  // The rest of exit's work would flush standard output again.
  _exit(1);
}

}  // namespace

void checkStandardOutputAtExit(const std::string& program) {
  checkedProgram() = program;
  std::atexit(checkAtExit);
}

}  // namespace malvix::cli
