// The session's user interface in the window: boxes over it, its title,
// full screen, Esc or closing to give up a save that waits, and the file
// chooser, its dialog over the window, its answer waking the loop.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

#include "host/chooser/file_chooser.hpp"
#include "host/sdl/window.hpp"
#include "host/session/user_interface.hpp"

namespace host {

class WindowInterface : public UserInterface {
 public:
  explicit WindowInterface(Window& window);

  BoxAnswer show(const Box& box) override;
  void setTitle(const std::string& title) override;
  void toggleFullScreen() override;
  // From the window's events, as they wait: Esc or closing it (the close
  // is left to be asked about). Other keys and the mouse are dropped
  // meanwhile, so that nothing done while waiting reaches the program
  // afterwards.
  bool givesUpWaiting() override;
  // The dialog's parent is the window, by its X11 id where it has one.
  bool askFile(const chooser::ChooserRequest& request) override;
  std::optional<chooser::ChooserAnswer> fileChosen() override;

 private:
  Window& window_;
  // An event of the loop's own, pushed when the chooser has answered.
  Uint32 chooserAnswered_;
  chooser::FileChooser chooser_;
};

}  // namespace host
