#include "platform/state_port.hpp"

#include <algorithm>

#include "platform/cpu.hpp"
#include "platform/input.hpp"

namespace pc {
namespace {

// Runs `work` with interrupts off and puts the flag back as it was.
template <typename Work>
void withInterruptsOff(Cpu& cpu, Work&& work) {
  const uint16_t flags = cpu.flags();
  cpu.disable();
  work();
  cpu.setFlags(flags);
}

}  // namespace

void StatePort::setKeeper(StateKeeper* keeper) {
  std::lock_guard guard(lock_);
  keeper_ = keeper;
  last_.reset();
}

void StatePort::wake() {
  input_.wakeIdleWait();
}

bool StatePort::differs(uint32_t at, int32_t length, const int32_t* marks) const {
  if (!last_ || at != lastAt_ || length != last_->length() ||
      !std::equal(last_->marks.begin(), last_->marks.end(), marks)) {
    return true;
  }
  // The recording's bytes change only through the block operations' bulk
  // writes; when there were some, the bytes tell.
  return memory_.bulkWrites() != lastBulkWrites_ &&
         !memory_.equals(at, static_cast<uint32_t>(length), last_->recording->data());
}

bool StatePort::offer(HugePtr buffer, int32_t capacity, int32_t& length, int32_t* marks) {
  std::lock_guard guard(lock_);
  if (keeper_ == nullptr) return false;
  const uint32_t at = buffer.linear();
  if (length < 0 || length > capacity) return false;  // not a state a host can keep

  if (differs(at, length, marks)) {
    EditorState state;
    if (last_ && at == lastAt_ && length == last_->length() &&
        memory_.bulkWrites() == lastBulkWrites_) {
      state.recording = last_->recording;  // only the marks changed
    } else {
      auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<std::size_t>(length));
      withInterruptsOff(cpu_, [&] {
        memory_.load(at, static_cast<uint32_t>(length), bytes->data());
        lastBulkWrites_ = memory_.bulkWrites();
      });
      // Bytes equal to those last told are shared with them.
      if (last_ && *last_->recording == *bytes) {
        state.recording = last_->recording;
      } else {
        state.recording = std::move(bytes);
      }
    }
    std::copy(marks, marks + EditorState::kMarks, state.marks.begin());
    last_ = state;
    lastAt_ = at;
    keeper_->changed(state);
  } else {
    lastBulkWrites_ = memory_.bulkWrites();
  }

  std::optional<EditorState> back = keeper_->toRestore();
  if (!back || !back->recording || back->length() > capacity) return false;
  withInterruptsOff(cpu_, [&] {
    memory_.store(at, static_cast<uint32_t>(back->length()), back->recording->data());
    length = back->length();
    std::copy(back->marks.begin(), back->marks.end(), marks);
    lastBulkWrites_ = memory_.bulkWrites();
  });
  last_ = std::move(back);
  lastAt_ = at;
  return true;
}

}  // namespace pc
