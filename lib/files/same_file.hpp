// Whether an output name stands for the same file as an input, so that no
// tool and no save writes over what it reads.
#pragma once

#include <string>

namespace malvix::files {

// True when `output` and `input` name the same existing file (device and
// inode, links followed); "-" stands for standard output as an output and
// standard input as an input. A name that does not exist is no file at all.
bool sameFile(const std::string& output, const std::string& input);

}  // namespace malvix::files
