// Tells the host that the picture changed (the screen was drawn on, or the
// mouse pointer shown, hidden or moved), so that it presents the next frame
// without polling. Repeated changes before the host presents are told once.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace pc {

class PictureNotifier {
 public:
  void setListener(std::function<void()> listener) {
    std::lock_guard guard(lock_);
    listener_ = std::move(listener);
  }
  void changed() {
    if (pending_.exchange(true)) return;
    std::lock_guard guard(lock_);
    if (listener_) listener_();
  }
  // The host is about to present: later changes are told again.
  void presenting() { pending_ = false; }

 private:
  std::atomic<bool> pending_{false};
  std::mutex lock_;
  std::function<void()> listener_;
};

}  // namespace pc
