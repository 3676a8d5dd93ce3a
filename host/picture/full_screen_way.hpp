// How the window goes full screen on Alt+Enter, decided from what is known of
// the display's window manager. Pure, so that the rule is tested as a table
// apart from the X calls that gather the facts.
//
// SDL asks an X window manager to make the window cover the screen
// (_NET_WM_STATE_FULLSCREEN) and takes the screen's size as the window's at
// once. Without a window manager that does so, nobody resizes the X window:
// SDL would draw a screen-sized picture into a window that kept its own size
// (its top-left part shown) and never give the size back.
#pragma once

namespace host {

// What the window finds out about the display's window manager.
struct WindowManagerFacts {
  // The window is an X window; on other drivers SDL goes full screen itself.
  bool x11 = false;
  // A window manager's check window (_NET_SUPPORTING_WM_CHECK on the root)
  // is there and names itself: the manager runs, rather than having left
  // its properties behind when it ended.
  bool managerRuns = false;
  // The manager lists _NET_WM_STATE_FULLSCREEN among what it supports.
  bool doesFullScreen = false;
};

enum class FullScreenWay {
  kSdl,          // SDL's full screen, carried out by the manager or SDL's driver
  kSizedWindow,  // the window itself moved to the screen's corner and sized to it
};

FullScreenWay fullScreenWay(const WindowManagerFacts& facts);

}  // namespace host
