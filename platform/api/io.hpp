// The runtime's file routines as the program calls them.
#pragma once

#include <cstdint>
#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END: the same values as DOS's

// The runtime's open flags. Only reading is possible on this machine; a
// request to write fails.
#ifndef O_RDONLY
#define O_RDONLY 1
#endif
#ifndef O_BINARY
#define O_BINARY 0x8000
#endif

namespace pc {

// Opens an existing file (DOS function 3Dh); a handle, or -1.
int16_t _open(const char* path, int oflags);
// Moves the file position (DOS function 42h); the new position, or -1.
int32_t lseek(int16_t handle, int32_t offset, int fromwhere);
// The current file position, or -1.
int32_t tell(int16_t handle);
int16_t _close(int16_t handle);

}  // namespace pc
