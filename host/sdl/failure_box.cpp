#include "host/sdl/failure_box.hpp"

#include "host/process/termination_signals.hpp"
#include "host/sdl/message_box.hpp"

namespace host {

int showFailureBox(const std::string& lines) {
  if (lines.empty() || signalPending()) return takePendingSignal();
  std::string text = lines;
  if (text.ends_with('\n')) text.pop_back();
  {
    const SignalsCloseBoxes closing;
    // Without a display SDL returns at once with an error: standard error
    // has said it all already.
    showBox(Box{BoxKind::kError, "Malvix: stopped", text, {}}, nullptr);
  }
  return takePendingSignal();
}

}  // namespace host
