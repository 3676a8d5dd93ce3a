// What the probe of an X display's socket makes of each way a server can
// treat a connection: a server of its own on a local socket (the abstract
// one libxcb tries first) and over TCP, each taking one connection, reading
// the setup and then closing it unanswered, accepting it, refusing it or
// asking for authentication; and a display where nothing listens.
#include "host/sdl/display_probe.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using host::SetupReply;

// A listening socket for display `number`, local (abstract) or TCP on the
// loopback; -1 when that address is taken.
int listenAs(int number, bool tcp) {
  const int fd = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int bound = -1;
  if (tcp) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port again at once, though the connection before is in TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
    bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } else {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(&address.sun_path[1], path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API
    bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length);
  }
  if (bound != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A display number free both ways, with no file socket of a real server.
int freeNumber() {
  for (int number = 3000; number < 3400; ++number) {
    if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
    const int local = listenAs(number, false);
    const int tcp = listenAs(number, true);
    if (local >= 0) ::close(local);
    if (tcp >= 0) ::close(tcp);
    if (local >= 0 && tcp >= 0) return number;
  }
  return -1;
}

// Takes one connection on `listener`, reads the 12 bytes of the setup into
// `setup` and answers with `answer` (nothing: closes it unanswered).
void serveOnce(int listener, const std::vector<std::uint8_t>& answer,
               std::array<std::uint8_t, 12>& setup) {
  const int fd = ::accept(listener, nullptr, nullptr);
  if (fd < 0) return;
  std::size_t got = 0;
  while (got < setup.size()) {
    const ssize_t n = ::recv(fd, &setup.at(got), setup.size() - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (!answer.empty()) ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  ::close(fd);
}

TEST(DisplayProbe, TellsEachAnswerOfTheServerOnEitherSocket) {
  const int number = freeNumber();
  ASSERT_GE(number, 0) << "no free display number from 3000 up";
  const std::string suffix = ":" + std::to_string(number);
  struct Case {
    std::vector<std::uint8_t> answer;
    SetupReply reply;
  };
  const Case cases[] = {
      {{}, SetupReply::kClosedUnanswered},
      {{1, 0, 11, 0}, SetupReply::kAccepted},
      {{0, 22, 11, 0}, SetupReply::kRefused},
      {{2, 0, 0, 0}, SetupReply::kRefused},
  };
  for (const bool tcp : {false, true}) {
    const std::string name = (tcp ? "127.0.0.1" : "") + suffix;
    for (const Case& c : cases) {
      SCOPED_TRACE(name + " answering " + std::to_string(c.answer.size()) + " bytes");
      const int listener = listenAs(number, tcp);
      ASSERT_GE(listener, 0);
      std::array<std::uint8_t, 12> setup{};
      std::thread server(serveOnce, listener, c.answer, std::ref(setup));
      EXPECT_EQ(host::probeDisplay(name), c.reply);
      server.join();
      ::close(listener);
      // Least significant byte first, protocol 11.0, no authorisation.
      const std::array<std::uint8_t, 12> expected{'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      EXPECT_EQ(setup, expected);
    }
    EXPECT_EQ(host::probeDisplay(name), SetupReply::kNoListener) << name;
  }
  EXPECT_EQ(host::probeDisplay("not a display"), SetupReply::kNoListener);
}

}  // namespace
