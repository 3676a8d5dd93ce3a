#include "host/sdl/failure_box.hpp"

#include <SDL.h>

namespace host {

void showFailureBox(const std::string& lines) {
  if (lines.empty()) return;
  std::string text = lines;
  if (text.ends_with('\n')) text.pop_back();
  // Without a display SDL returns at once with an error: standard error has
  // said it all already.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Malvix: stopped", text.c_str(), nullptr);
}

}  // namespace host
