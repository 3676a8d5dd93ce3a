// Names that stand for one of the process's own open descriptors.
#pragma once

#include <optional>
#include <string>

namespace malvix::files {

// The descriptor `path` names, when it names one of this process's that
// is open: "-" and /dev/stdout standard output, /dev/stderr standard error,
// /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N and /proc/PID/fd/N
// with this process's PID descriptor N.
std::optional<int> ownDescriptor(const std::string& path);

}  // namespace malvix::files
