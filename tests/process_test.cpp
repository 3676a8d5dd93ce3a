// What every program and tool does first: closed standard descriptors are
// opened on /dev/null, so that the next file opened (the X connection, an
// output file) never takes their numbers, for reading only, so that what
// is written to a closed output is never taken as written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "lib/process/standard_descriptors.hpp"

namespace {

// In a child process: closes the descriptors in `closed` (bit n for
// descriptor n), opens the missing ones, opens a file and reports, as its
// exit status, what went wrong (0: nothing).
int childWith(unsigned closed) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The open ones on a pipe, so that one replaced by /dev/null shows.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) _exit(11);
    dup2(pipeFds[0], 0);
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    for (int fd = 0; fd <= 2; ++fd) {
      if (closed & (1u << fd)) close(fd);
    }
    malvix::process::openMissingStandardDescriptors();
    struct stat null {};
    if (stat("/dev/null", &null) != 0) _exit(10);
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat st {};
      if (fstat(fd, &st) != 0) _exit(20 + fd);  // still closed
      const bool isNull = S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
      if ((closed & (1u << fd)) && !isNull) _exit(30 + fd);  // not /dev/null
      if (!(closed & (1u << fd)) && isNull) _exit(40 + fd);  // an open one was replaced
    }
    const int accessMode = fcntl(0, F_GETFL) & O_ACCMODE;
    if ((closed & 1u) && accessMode != O_RDONLY) _exit(50);
    // A write to a replaced output fails as it would have on the closed
    // descriptor, and standard output says why.
    for (int fd = 1; fd <= 2; ++fd) {
      if ((closed & (1u << fd)) && (write(fd, "x", 1) != -1 || errno != EBADF)) _exit(70 + fd);
    }
    const std::string why = malvix::process::whyStandardOutputTakesNoWrites();
    if (why != ((closed & 2u) ? "standard output is closed" : "")) _exit(80);
    const int next = open("/dev/null", O_RDONLY);
    _exit(next > 2 ? 0 : 60);  // a new file gets a number above the standard ones
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardDescriptors, EveryClosedOneIsOpenedOnDevNullAndNoOpenOneIsTouched) {
  for (unsigned closed = 0; closed < 8; ++closed) {
    EXPECT_EQ(childWith(closed), 0) << "descriptors closed (bits): " << closed;
  }
}

}  // namespace
