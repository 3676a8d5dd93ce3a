// A program started with standard input, output or error closed would hand
// that descriptor number to the next file it opens (the X connection, an
// output file), and its first message would then land there. Each program
// and tool calls this first thing in main.
#pragma once

namespace malvix::process {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed.
void openMissingStandardDescriptors();

}  // namespace malvix::process
