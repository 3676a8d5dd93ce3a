// The machine without a window or sound card: the program runs on a thread
// of its own, input is injected, and the screen, the text cells and what
// the program wrote are read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_port.hpp"
#include "platform/machine.hpp"

namespace host {

class Headless {
 public:
  explicit Headless(pc::MachineConfig config = {});
  ~Headless();
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  // The machine itself, for tests that look inside it; the host's own
  // work goes through the port.
  pc::Machine& machine() { return *machine_; }
  pc::HostPort& port() { return *port_; }

  // Starts the program on its own thread.
  void start(std::function<void()> entry);
  // Waits until the program has begun a new wait for a key since the last
  // call (or since start). False on time-out or when the program ended.
  bool waitForKeyWait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The program's exit status once it has ended; nullopt on time-out.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool running() const;

  void key(uint8_t code);
  void pointer(int x, int y, uint16_t buttons = 0);
  // Press and release of `buttons` at (x, y).
  void click(int x, int y, uint16_t buttons = 1);
  // Ends the program as closing the window does.
  void terminate(int status = 0);

  std::string stderrText();
  std::string textRow(int row);
  uint8_t textAttribute(int column, int row);
  pc::VideoMode mode();
  // Palette index of a graphics pixel.
  uint8_t pixel(int x, int y);
  std::vector<uint32_t> frame();
  bool snapshot(const std::string& pngPath);

 private:
  std::unique_ptr<pc::Video::Contents> screen();

  std::mutex outputLock_;
  std::string stderr_;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::HostPort> port_;
  std::thread thread_;
  std::future<int> status_;
  uint64_t keyWaitsSeen_ = 0;
};

}  // namespace host
