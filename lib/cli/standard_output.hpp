// Standard output checked as a program ends, as coreutils' close_stdout
// does: what the program wrote there with stdio is flushed, and a write
// that failed (a full disk, a closed descriptor) is not taken as done.
#pragma once

#include <string>

namespace malvix::cli {

// Registers, with atexit, the check of standard output at the end: when
// flushing it fails or any write to it failed, one line on standard error
// ("NAME: cannot write standard output: No space left on device", or
// "NAME: standard output is closed") and the exit status 1, whatever the
// status was to be. Called first thing in main, after the
// standard descriptors are opened.
void checkStandardOutputAtExit(const std::string& program);

}  // namespace malvix::cli
