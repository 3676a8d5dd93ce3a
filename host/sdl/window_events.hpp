// The window's events, one at a time: keys and text to the machine's
// keyboard (or to the work keeper, or the window's own Alt+Enter and
// Ctrl+Break, or clicks on the editor's controls; what reaches the program
// passes the work keeper's question at the closing screen), the mouse to
// its pointer, the wheel to clicks on the controls, closing to the work
// keeper's question; what asks the loop to present is noted for its turn.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "host/controls/control_clicker.hpp"
#include "host/controls/control_places.hpp"
#include "host/controls/wheel_clicks.hpp"
#include "host/sdl/window.hpp"
#include "host/sdl/work_keeper.hpp"
#include "platform/host_port.hpp"

namespace host {

// The loop's own events, pushed from other threads to wake it.
struct LoopEvents {
  Uint32 programEnded = 0;
  Uint32 pictureChanged = 0;  // the program finished a picture
  Uint32 signalNoted = 0;
  Uint32 soundWanted = 0;  // a card at rest or slow to open is to be started

  static LoopEvents registered();
};

// Pushes an event of the loop's own `type`; from any thread.
void pushLoopEvent(Uint32 type);

// What a turn's events ask of the presenting.
struct TurnEvents {
  bool pictureFinished = false;
  bool exposed = false;  // exposed or resized: the whole window again
};

class EventDispatcher {
 public:
  // `places`: the editor's controls, which keys and the wheel click;
  // `follow`: the view follows the sound from the start.
  EventDispatcher(pc::HostPort& port, Window& window, WorkKeeper& work, const LoopEvents& events,
                  const ControlPlaces& places, bool follow)
      : port_(port),
        window_(window),
        work_(work),
        events_(events),
        places_(places),
        clicker_(port),
        follow_(follow) {}

  void dispatch(const SDL_Event& e, TurnEvents& turn);
  // After a turn's events: the wheel's clicks waiting, once the program
  // has taken the ones before.
  void clickWheel();
  // The view follows the sound: `heard` is the sample being heard, none
  // while the recording does not play.
  void followSound(std::optional<int64_t> heard);
  bool following() const { return follow_; }
  // Where the pointer is shown while a control is clicked for the user.
  pc::HostPort::PointerShown pointerShown() { return clicker_.pointerShown(); }

 private:
  void closeAsked();
  void keyDown(const SDL_KeyboardEvent& e);
  // A key for one of the editor's controls (or F, F1, ?): true when it is
  // taken, and reaches the program neither as codes nor as text.
  bool controlKey(const SDL_KeyboardEvent& e);
  void text(const char* text);
  void button(const SDL_MouseButtonEvent& b, bool pressed);
  void wheel(const SDL_MouseWheelEvent& w);

  pc::HostPort& port_;
  Window& window_;
  WorkKeeper& work_;
  LoopEvents events_;
  uint16_t buttons_ = 0;  // the mouse driver's buttons held on the picture
  ControlPlaces places_;
  ControlClicker clicker_;
  WheelBacklog wheel_;
  bool textOwed_ = false;  // the text of a key taken for a control is still to come
  bool follow_ = false;
  pc::StatePort::View followView_;  // the view when the view was last clicked to follow
  bool followClicked_ = false;
};

}  // namespace host
