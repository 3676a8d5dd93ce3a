// A program started with standard input, output or error closed would hand
// that descriptor number to the next file it opens (the X connection, an
// output file), and its first message would then land there. Each program
// and tool calls openMissingStandardDescriptors first thing in main.
#pragma once

#include <string>

namespace malvix::process {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, for
// reading only: a read finds the end at once, and a write fails (EBADF) as
// it would on the closed descriptor, so that output given to a closed
// standard output is never taken as written.
void openMissingStandardDescriptors();

// Why standard output takes no writes, in the user's words: "standard
// output is closed" (it was when the program started) or "standard output
// is open only for reading"; an empty string when it takes them.
std::string whyStandardOutputTakesNoWrites();

}  // namespace malvix::process
