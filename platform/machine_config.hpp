// How the virtual PC is built: its memory, whether a mouse driver is
// resident, its processor, drive C, and where the standard handles go. The
// hosts fill it from their settings.
#pragma once

#include <string>
#include <vector>

#include "platform/dos.hpp"

namespace pc {

struct MachineConfig {
  // Conventional memory in KiB (the top of the far heap).
  int memoryKb = 640;
  // A mouse driver resident before the program starts.
  bool mousePresent = true;
  // The host directory that is drive C.
  std::string driveC = ".";
  // Files in drive C's root that stand for host files kept elsewhere (the
  // file a user names on the command line), read-only.
  std::vector<DriveC::PresentedFile> presentedFiles;
  // A processor older than the 80286.
  bool cpu8086 = false;
  // Where the standard output and error handles go (default: the host's).
  Dos::Sink out;
  Dos::Sink err;
};

}  // namespace pc
