// The editor's state as a host may keep it: the recording (the voice
// buffer's bytes 0..Play_Len-1) and the six marks, never the view window.
// The editor offers its state at the top of each of its passes, where no
// block operation is under way; a host that keeps it (to save it, to undo)
// is told there of every change, and may have an earlier state put back
// there. Without a keeper an offer does nothing at all.
//
// Threads: the offer runs on the program's thread; the recording's bytes are
// read and written under the CPU lock, so that the speaker player's timer
// ticks see them before or after, never half put back. The keeper is set
// and cleared from any thread; it is called on the program's thread,
// outside the CPU lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/api/huge_ptr.hpp"
#include "platform/memory.hpp"

namespace pc {

class Cpu;
class Input;

struct EditorState {
  static constexpr int kMarks = 6;
  // The recording's bytes; its size is the recording's length (Play_Len).
  // Shared, so that states that differ only in their marks share the bytes.
  std::shared_ptr<const std::vector<uint8_t>> recording;
  // Start, Stop, Begin (1), End (1), Begin (2), End (2): byte offsets.
  std::array<int32_t, kMarks> marks{};

  int32_t length() const { return recording ? static_cast<int32_t>(recording->size()) : 0; }
};

// What a host implements to keep the editor's state.
class StateKeeper {
 public:
  virtual ~StateKeeper() = default;
  // The state at the top of a pass, when it differs from the one last told
  // or put back (the first pass's is always told).
  virtual void changed(const EditorState& state) = 0;
  // Asked right after: a state to put back now, or none.
  virtual std::optional<EditorState> toRestore() = 0;
};

class StatePort {
 public:
  StatePort(Memory& memory, Cpu& cpu, Input& input) : memory_(memory), cpu_(cpu), input_(input) {}

  // --- host side ---
  // The keeper from now on; null: none. Waits for an offer under way.
  void setKeeper(StateKeeper* keeper);
  // Asks for the editor's next pass at once: an idle wait for the mouse
  // ends early, as its time-out would (see Input::wakeIdleWait).
  void wake();

  // --- program side ---
  // The editor's state at the top of a pass: `length` bytes of recording at
  // `buffer`, which holds `capacity`, and the marks. Tells the keeper of a
  // change, then puts back the state it asks for, if any (one longer than
  // `capacity` is refused); true when a state was put back.
  bool offer(HugePtr buffer, int32_t capacity, int32_t& length, int32_t* marks);

  // The editor's view window, shown at the top of each pass: its first
  // sample and its width in samples. Read by the host at any time, from any
  // thread; {0, 0} before the editor's first pass.
  struct View {
    int32_t first = 0;
    int32_t width = 0;
  };
  void showView(int32_t first, int32_t width) {
    view_.store((static_cast<uint64_t>(static_cast<uint32_t>(first)) << 32) |
                static_cast<uint32_t>(width));
  }
  View view() const {
    const uint64_t v = view_.load();
    return View{static_cast<int32_t>(static_cast<uint32_t>(v >> 32)),
                static_cast<int32_t>(static_cast<uint32_t>(v))};
  }

 private:
  // Whether the state differs from the one last told or put back.
  bool differs(uint32_t at, int32_t length, const int32_t* marks) const;

  Memory& memory_;
  Cpu& cpu_;
  Input& input_;
  std::mutex lock_;  // the keeper, and what follows, against setKeeper
  StateKeeper* keeper_ = nullptr;
  std::optional<EditorState> last_;  // last told or put back
  uint32_t lastAt_ = 0;              // where its recording was
  uint64_t lastBulkWrites_ = 0;      // the memory's bulk writes then
  std::atomic<uint64_t> view_{0};    // first << 32 | width, read as one
};

}  // namespace pc
