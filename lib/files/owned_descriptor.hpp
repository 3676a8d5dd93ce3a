// A descriptor closed at the end of a scope unless it is handed on.
#pragma once

#include <unistd.h>

#include <utility>

namespace malvix::files {

struct OwnedDescriptor {
  int fd = -1;
  ~OwnedDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  OwnedDescriptor() = default;
  explicit OwnedDescriptor(int owned) : fd(owned) {}
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  int release() { return std::exchange(fd, -1); }
};

}  // namespace malvix::files
