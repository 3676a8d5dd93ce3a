// Host files opened for DOS to read.
#pragma once

#include "platform/dos_result.hpp"

namespace pc {

// Opens `path` (relative to the directory `dirFd`, or AT_FDCWD) for reading,
// when it is a regular file: the host descriptor, which the caller closes.
// File not found when nothing is there, access denied for anything else
// that fails or is not a regular file. Opening does not wait (a FIFO would
// block the open); reads on the descriptor wait as usual.
DosResult<int> openRegularFile(int dirFd, const char* path);

}  // namespace pc
