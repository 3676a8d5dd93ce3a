// The virtual PC: memory, processor, far heap, DOS, runtime, console,
// video adapter, graphics library, mouse driver and the input the host
// feeds it. One machine exists at a time; the program's calls reach it
// through `machine()`.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bios.hpp"
#include "platform/call_log.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/cpu.hpp"
#include "platform/dos.hpp"
#include "platform/far_heap.hpp"
#include "platform/graphics.hpp"
#include "platform/input.hpp"
#include "platform/machine_config.hpp"
#include "platform/memory.hpp"
#include "platform/mouse_driver.hpp"
#include "platform/pic.hpp"
#include "platform/pit.hpp"
#include "platform/player_probe.hpp"
#include "platform/runtime.hpp"
#include "platform/speaker.hpp"
#include "platform/state_port.hpp"
#include "platform/video.hpp"

namespace pc {

// Exit status when the virtual PC itself stopped (MachineFault).
inline constexpr int kMachineFaultStatus = 70;

class Machine {
 public:
  // DOS, resident drivers and the program's image, data and stack occupy
  // memory up to this segment; the far heap begins here.
  static constexpr uint16_t kHeapSegment = 0x25F0;

  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory& memory() { return memory_; }
  Cpu& cpu() { return cpu_; }
  FarHeap& heap() { return heap_; }
  Dos& dos() { return dos_; }
  Runtime& runtime() { return runtime_; }
  Video& video() { return video_; }
  Console& console() { return console_; }
  Graphics& graphics() { return graphics_; }
  MouseDriver& mouse() { return mouse_; }
  Pit& pit() { return pit_; }
  Pic& pic() { return pic_; }
  Speaker& speaker() { return speaker_; }
  Bios& bios() { return bios_; }
  Clock& clock() { return clock_; }
  // Tells the host when the picture changed.
  PictureNotifier& pictureNotifier() { return notifier_; }
  Input& input() { return input_; }
  // Where the editor offers its state to a host that keeps it.
  StatePort& statePort() { return statePort_; }
  const MachineConfig& config() const { return config_; }

  // Runs the program's entry on the calling thread until the program ends,
  // and returns its exit status. Returning from the entry is exit(0).
  int run(const std::function<void()>& entry);

  // The program's calls to the graphics library, the mouse driver and the
  // ports, for tests that check what is done in which order.
  CallLog& callLog() { return callLog_; }
  // What went wrong that the program may have ended on.
  FailureNotes& failureNotes() { return failureNotes_; }
  // How far the program's player has played, as the probe its builder
  // installed reads it.
  PlayerProbe& playerProbe() { return playerProbe_; }

 private:
  MachineConfig config_;
  Memory memory_;
  Cpu cpu_;
  FarHeap heap_;
  Input input_;
  PictureNotifier notifier_;
  CallLog callLog_;
  FailureNotes failureNotes_;
  Dos dos_;
  Runtime runtime_;
  Video video_;
  Console console_;
  MouseDriver mouse_;
  Graphics graphics_;
  Pit pit_;
  Pic pic_;
  Speaker speaker_;
  Bios bios_;
  Clock clock_;
  StatePort statePort_;
  PlayerProbe playerProbe_;
};

// The machine the program runs on.
Machine& machine();

}  // namespace pc
