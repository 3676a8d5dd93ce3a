#include "lib/cli/status_line.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace malvix::cli {

StatusLine::StatusLine(int fd) {
  std::array<char, 256> name{};
  if (isatty(fd) == 0 || ttyname_r(fd, name.data(), name.size()) != 0) return;
  const int own = ::open(name.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) return;
  // The name must lead to the same terminal (it may not, in a container).
  struct stat given {};
  struct stat opened {};
  if (fstat(fd, &given) != 0 || fstat(own, &opened) != 0 || given.st_rdev != opened.st_rdev) {
    ::close(own);
    return;
  }
  fd_ = own;
}

StatusLine::~StatusLine() {
  if (fd_ >= 0) ::close(fd_);
}

void StatusLine::write(std::string_view text) const {
  if (fd_ < 0) return;
  // One attempt: a paused terminal answers EAGAIN, and the text is dropped.
  [[maybe_unused]] const ssize_t n = ::write(fd_, text.data(), text.size());
}

}  // namespace malvix::cli
