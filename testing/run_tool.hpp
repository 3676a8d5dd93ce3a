// Runs a built program as a child process, as a user's shell would, and
// collects what it wrote: for the tests of the tools.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace testing_support {

// The whole of a file; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return {};
  std::ifstream in(path, std::ios::binary);
  std::string data(static_cast<std::size_t>(size), '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

struct Spawn {
  Spawn(std::vector<std::string> a, std::filesystem::path d, int in = -1,
        std::optional<rlim_t> limit = std::nullopt, int out = -1)
      : args(std::move(a)), dir(std::move(d)), stdinFd(in), addressSpace(limit), stdoutFd(out) {}
  std::vector<std::string> args;       // the program's path first
  std::filesystem::path dir;           // working directory; stdout and stderr go to files here
  int stdinFd;                         // -1: /dev/null
  std::optional<rlim_t> addressSpace;  // RLIMIT_AS for the child
  int stdoutFd;                        // -1: the file stdout.txt in `dir`
};

struct Result {
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;
  std::string out, err;
};

// Starts the child: the signals it might have inherited as ignored or
// blocked set back to normal, umask 022.
inline pid_t start(const Spawn& s) {
  std::vector<char*> argv;
  for (const std::string& a : s.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out = (s.dir / "stdout.txt").string(), err = (s.dir / "stderr.txt").string();
  const std::string dir = s.dir.string();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  umask(022);
  if (chdir(dir.c_str()) != 0) _exit(126);
  const int in = s.stdinFd >= 0 ? s.stdinFd : open("/dev/null", O_RDONLY);
  const int o =
      s.stdoutFd >= 0 ? s.stdoutFd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
  if (s.addressSpace) {
    const rlimit limit{*s.addressSpace, *s.addressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  execv(argv[0], argv.data());
  _exit(127);
}

// What an ended child left: its wait status read, its output files taken.
inline Result collect(int raw, const std::filesystem::path& dir) {
  Result r;
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
  r.out = slurp(dir / "stdout.txt");
  r.err = slurp(dir / "stderr.txt");
  std::filesystem::remove(dir / "stdout.txt");
  std::filesystem::remove(dir / "stderr.txt");
  return r;
}

// Waits for the child to end and collects it.
inline Result finish(pid_t pid, const std::filesystem::path& dir) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  return collect(raw, dir);
}

inline Result runTool(const Spawn& s) {
  return finish(start(s), s.dir);
}

}  // namespace testing_support
