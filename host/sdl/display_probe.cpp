#include "host/sdl/display_probe.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

constexpr int kTcpPortBase = 6000;

// A descriptor connected to the local socket of display `number`: the
// abstract one first, as libxcb tries them, then the file. -1: none.
int connectLocal(int number) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  for (const std::size_t lead : {std::size_t{1}, std::size_t{0}}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (lead + path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(&address.sun_path[lead], path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + lead +
                                               path.size() + (lead == 0 ? 1 : 0));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    ::close(fd);
  }
  return -1;
}

// A descriptor connected to display `number` of `host` over TCP; -1: none.
int connectTcp(const std::string& host, int number) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(kTcpPortBase + number).c_str(), &hints, &found) !=
      0) {
    return -1;
  }
  int fd = -1;
  for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

// A descriptor connected to the display `name`; -1: nothing listens there.
int connectDisplay(const std::string& name) {
  char* host = nullptr;
  int number = 0;
  if (xcb_parse_display(name.c_str(), &host, &number, nullptr) == 0) return -1;
  const std::string hostName = host;
  std::free(host);  // NOLINT(cppcoreguidelines-no-malloc): libxcb's allocation
  if (hostName.empty() || hostName == "unix") return connectLocal(number);
  return connectTcp(hostName, number);
}

}  // namespace

SetupReply probeDisplay(const std::string& name) {
  const int fd = connectDisplay(name);
  if (fd < 0) return SetupReply::kNoListener;
  // Least significant byte first, protocol 11.0, no authorisation.
  constexpr std::array<std::uint8_t, 12> kSetup = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::uint8_t status = 0;
  ssize_t got = -1;
  if (::send(fd, kSetup.data(), kSetup.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(kSetup.size())) {
    do {
      got = ::recv(fd, &status, 1, 0);
    } while (got < 0 && errno == EINTR);
  }
  ::close(fd);
  if (got != 1) return SetupReply::kClosedUnanswered;
  return status == 1 ? SetupReply::kAccepted : SetupReply::kRefused;
}

}  // namespace host
