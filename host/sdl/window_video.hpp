// SDL's video for the window, for the window's run: started by the
// constructor, ended by the destructor (quitSdl, which leaves a sound card's
// audio alone while a card is left open).
#pragma once

namespace host {

class WindowVideo {
 public:
  // Starts SDL's video and events, SDL's signal handlers left out (the
  // program ends on SIGINT and SIGTERM through the machine, so that it
  // leaves the way Ctrl-Break makes it leave). Without a display, or with
  // only a video driver that shows nothing and was not asked for by name,
  // says so in one line on standard error and is not started. An X display
  // that takes the connection and does not answer ends the process, with
  // one line and status 1 (host/sdl/display_answer.hpp); one that answers
  // is held while SDL connects, and never reported missing.
  WindowVideo();
  ~WindowVideo();
  WindowVideo(const WindowVideo&) = delete;
  WindowVideo& operator=(const WindowVideo&) = delete;

  bool started() const { return started_; }

 private:
  bool initialised_ = false;  // SDL_Init succeeded: to be ended
  bool started_ = false;
};

}  // namespace host
