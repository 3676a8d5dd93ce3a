#include "platform/machine.hpp"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <utility>

namespace pc {
namespace {

Machine* current = nullptr;

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

Dos::Sink orDefault(Dos::Sink sink, int fd) {
  if (sink) return sink;
  return [fd](std::string_view text) { writeAll(fd, text); };
}

// The mouse driver's arrow: B outline, W body, '.' transparent.
constexpr const char* kArrow[] = {
    "B..........", "BB.........", "BWB........", "BWWB.......", "BWWWB......", "BWWWWB.....",
    "BWWWWWB....", "BWWWWWWB...", "BWWWWWWWB..", "BWWWWWWWWB.", "BWWWWWBBBBB", "BWWBWWB....",
    "BWB.BWWB...", "BB..BWWB...", "B....BWWB..", ".....BWWB..", "......BB...",
};

}  // namespace

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      cpu_(memory_, config_.cpu8086 ? Cpu::Model::i8086 : Cpu::Model::i80286),
      heap_(kHeapSegment, static_cast<uint32_t>(std::clamp(config_.memoryKb, 0, 640)) * 1024u),
      dos_(cpu_, memory_, input_, config_.driveC, orDefault(config_.out, 1),
           orDefault(config_.err, 2)),
      video_(&notifier_),
      console_(video_),
      mouse_(cpu_, memory_, input_, dos_, notifier_),
      graphics_(video_, mouse_),
      bios_(cpu_, memory_),
      clock_(cpu_, pit_, pic_) {
  assert(current == nullptr && "one machine at a time");
  current = this;
  // The BIOS points its vectors at routines of its own; vectors above those
  // of DOS are empty until a resident program claims them.
  const FarPtr biosIret = cpu_.registerRoutine("BIOS", [](REGPACK&) {});
  for (int n = 0; n < 0x30; ++n) cpu_.setVector(static_cast<uint8_t>(n), biosIret);
  bios_.install();
  dos_.install();
  if (config_.mousePresent) mouse_.install();

  cpu_.claimPort(
      kPitControlPort, [] { return uint8_t{0xFF}; }, [this](uint8_t v) { pit_.writeControl(v); });
  cpu_.claimPort(
      kPitChannel0Port, [] { return uint8_t{0}; },
      [this](uint8_t v) { pit_.writeChannel0(v, clock_.now()); });
  cpu_.claimPort(
      kPicCommandPort, [] { return uint8_t{0}; },
      [this](uint8_t v) {
        if (v == kEndOfInterrupt) pic_.endOfInterrupt();
      });
  cpu_.claimPort(
      kPortB, [this] { return speaker_.read(); },
      [this](uint8_t v) { speaker_.write(v, clock_.now()); });
}

Machine::~Machine() {
  current = nullptr;
}

Machine& machine() {
  assert(current != nullptr && "no machine is running");
  return *current;
}

int Machine::run(const std::function<void()>& entry) {
  try {
    entry();
    runtime_.exit(0);
  } catch (const ProgramExit& e) {
    return e.status;
  } catch (const MachineFault& f) {
    dos_.writeHandle(2, std::string("malvix: the virtual PC stopped: ") + f.what() + "\n");
    return kMachineFaultStatus;
  }
}

void Machine::renderFrame(uint32_t* out, bool cursorOn) {
  VideoMode mode;
  {
    std::lock_guard guard(video_.lock());
    video_.render(out, cursorOn);
    mode = video_.mode();
  }
  const PointerSnapshot p = mouse_.pointer();
  if (!p.visible) return;
  if (mode == VideoMode::Text) {
    // In text modes the pointer is the cell under it, its colours inverted.
    const int column = std::clamp(p.x / 8, 0, Video::kColumns - 1);
    const int row = std::clamp(p.y / 8, 0, Video::kRows - 1);
    for (int y = 0; y < Video::kCellHeight; ++y) {
      uint32_t* px = out + (row * Video::kCellHeight + y) * Video::kWidth + column * 8;
      for (int x = 0; x < 8; ++x) px[x] ^= 0xFFFFFF;
    }
    return;
  }
  for (int row = 0; row < static_cast<int>(std::size(kArrow)); ++row) {
    for (int col = 0; kArrow[row][col] != '\0'; ++col) {
      const char c = kArrow[row][col];
      const int x = p.x + col;
      const int y = p.y + row;
      if (c == '.' || x >= Video::kWidth || y >= Video::kHeight) continue;
      out[y * Video::kWidth + x] = c == 'B' ? 0x000000 : 0xFFFFFF;
    }
  }
}

void Machine::enableCallLog(bool on) {
  callLogOn_ = on;
}

void Machine::logCall(std::string entry) {
  if (!callLogOn_) return;
  std::lock_guard guard(callLogLock_);
  callLog_.push_back(std::move(entry));
}

std::vector<std::string> Machine::takeCallLog() {
  std::lock_guard guard(callLogLock_);
  return std::exchange(callLog_, {});
}

uint64_t Machine::frameKey() {
  uint64_t key;
  {
    std::lock_guard guard(video_.lock());
    key = video_.generation();
  }
  const PointerSnapshot p = mouse_.pointer();
  const auto px = static_cast<uint64_t>(p.x & 0x3FF);
  const auto py = static_cast<uint64_t>(p.y & 0x3FF);
  return (key << 21) ^ (px << 11) ^ (py << 1) ^ (p.visible ? 1 : 0);
}

}  // namespace pc
