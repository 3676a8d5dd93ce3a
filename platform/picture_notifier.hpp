// Tells the host when there is a finished picture to present: the program
// has drawn (on the screen, or by showing, hiding or moving the mouse
// pointer) and has then come back to poll for input, which is where each
// pass of its drawing ends. So a click is presented once, with everything
// the program drew for it, rather than halfway through. A program that
// draws for long without polling is still seen: the host also looks on its
// own at a steady pace. Repeated passes before the host presents are told
// once.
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
  // The picture changed.
  void changed() { dirty_ = true; }
  // The program polls for input: a pass of its drawing is complete.
  void settled() {
    if (!dirty_.load(std::memory_order_relaxed) || !dirty_.exchange(false)) return;
    if (told_.exchange(true)) return;
    std::lock_guard guard(lock_);
    if (listener_) listener_();
  }
  // The host is about to present: later passes are told again.
  void presenting() { told_ = false; }

 private:
  std::atomic<bool> dirty_{false};
  std::atomic<bool> told_{false};
  std::mutex lock_;
  std::function<void()> listener_;
};

}  // namespace pc
