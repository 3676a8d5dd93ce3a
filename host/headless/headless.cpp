/*
 * Runs a pc::Machine through a pc::HostPort on a thread of its own. Keys and pointer events are
 * pushed in, and the screen, text cells and standard error are read back. The constructor replaces
 * the config's output callbacks before the machine is built. start runs the entry through the port
 * inside a packaged_task whose future holds the exit status, and running, waitExit and the
 * destructor work from that future and thread. stderr_ is appended on the program's thread and
 * read on the caller's, so both sides take outputLock_.
 */
#include "host/headless/headless.hpp"

#include "host/picture/snapshot.hpp"

namespace host {

Headless::Headless(pc::MachineConfig config) {
  // What the program writes on standard output goes nowhere: no test
  // reads it.
  config.out = [](std::string_view) {};
  config.err = [this](std::string_view text) {
    std::lock_guard guard(outputLock_);
    stderr_.append(text);
  };
  machine_ = std::make_unique<pc::Machine>(std::move(config));
  port_ = std::make_unique<pc::HostPort>(*machine_);
}

Headless::~Headless() {
  // Only a started thread is joined. Termination is requested first so that the join does not wait
  // on a program still running.
  if (thread_.joinable()) {
    port_->requestTermination(0);
    thread_.join();
  }
}

void Headless::start(std::function<void()> entry) {
  std::packaged_task<int()> task([this, entry = std::move(entry)] { return port_->run(entry); });
  status_ = task.get_future();
  thread_ = std::thread(std::move(task));
}

bool Headless::waitForKeyWait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Waits in 20 ms slices so that a program that has ended is noticed before the deadline.
    // Storing the new count means the next call needs another wait.
    if (port_->waitForKeyWait(keyWaitsSeen_, std::chrono::milliseconds(20))) {
      keyWaitsSeen_ = port_->keyWaits();
      return true;
    }
    if (!running()) return false;
  }
  return false;
}

std::optional<int> Headless::waitExit(std::chrono::milliseconds timeout) {
  if (!status_.valid()) return std::nullopt;
  // Once the future is ready the thread has finished, so the join returns at once. get leaves
  // status_ invalid, so a later call gives nullopt.
  if (status_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  thread_.join();
  return status_.get();
}

bool Headless::running() const {
  return status_.valid() && status_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void Headless::key(uint8_t code) {
  port_->pushKey(code);
}

void Headless::pointer(int x, int y, uint16_t buttons) {
  port_->pushPointer(pc::PointerEvent{x, y, buttons});
}

void Headless::click(int x, int y, uint16_t buttons) {
  pointer(x, y, buttons);
  pointer(x, y, 0);
}

void Headless::terminate(int status) {
  port_->requestTermination(status);
}

std::string Headless::stderrText() {
  std::lock_guard guard(outputLock_);
  return stderr_;
}

std::unique_ptr<pc::Video::Contents> Headless::screen() {
  auto contents = std::make_unique<pc::Video::Contents>();
  port_->copyScreen(*contents);
  return contents;
}

std::string Headless::textRow(int row) {
  // Rows are counted from 1 here and from 0 in the contents.
  return screen()->textRow(row - 1);
}

uint8_t Headless::textAttribute(int column, int row) {
  // Column and row are 1-based and converted to 0-based.
  return screen()->text[row - 1][column - 1].attr;
}

pc::VideoMode Headless::mode() {
  return port_->frame().mode;
}

uint8_t Headless::pixel(int x, int y) {
  // Indexed row first, both coordinates 0-based, unlike the text calls.
  return screen()->pixels[y][x];
}

std::vector<uint32_t> Headless::frame() {
  std::vector<uint32_t> pixels(static_cast<std::size_t>(pc::HostPort::kWidth) *
                               pc::HostPort::kHeight);
  port_->render(pixels.data(), false);
  return pixels;
}

bool Headless::snapshot(const std::string& pngPath) {
  return writePng(pngPath, frame(), pc::HostPort::kWidth, pc::HostPort::kHeight);
}

}  // namespace host
