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

}  // namespace

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      cpu_(memory_, config_.cpu8086 ? Cpu::Model::k8086 : Cpu::Model::k80286),
      heap_(kHeapSegment, static_cast<uint32_t>(std::clamp(config_.memoryKb, 0, 640)) * 1024u),
      dos_(cpu_, memory_, input_, failureNotes_, DriveC(config_.driveC, config_.presentedFiles),
           orDefault(config_.out, 1), orDefault(config_.err, 2)),
      runtime_(dos_),
      video_(&notifier_),
      console_(video_),
      mouse_(cpu_, memory_, input_, dos_, notifier_, callLog_),
      graphics_(video_, mouse_),
      bios_(cpu_, memory_),
      clock_(cpu_, pit_, pic_),
      statePort_(memory_, cpu_, input_) {
  assert(current == nullptr && "one machine at a time");
  current = this;
  input_.setPollObserver([this] { notifier_.settled(); });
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
      [this](uint8_t v) {
        pit_.writeChannel0(v, clock_.now());
        clock_.rescheduled();
      });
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
  // However the program leaves (exit, abort, a fault of the machine, an
  // exception), it may have left with interrupts disabled: the CPU lock it
  // holds then is let go on its way out.
  int status = 0;
  try {
    entry();
    runtime_.exit(0);
  } catch (const ProgramExit& e) {
    status = e.status;
  } catch (const MachineFault& f) {
    dos_.writeHandle(2, std::string("malvix: the virtual PC stopped: ") + f.what() + "\n");
    status = kMachineFaultStatus;
  } catch (...) {
    cpu_.programEnded();
    throw;
  }
  cpu_.programEnded();
  return status;
}

}  // namespace pc
