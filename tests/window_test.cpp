// The window's side of the machine: presenting while the program draws on
// its own thread, switching modes and moving the pointer, as the real
// window does. SDL's dummy video driver and its memory framebuffer stand in
// for a display; under the thread sanitizer this is where a host reading the
// screen outside the adapter's lock shows up.
#include "host/sdl/window.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/api/pc.hpp"
#include "platform/host_port.hpp"
#include "platform/machine.hpp"

namespace {

std::atomic<bool> stopDrawing{false};
std::atomic<bool> lastPictureDrawn{false};

// Where the host puts the pointer last.
constexpr int kLastX = 5, kLastY = 5;

// Draws screen after screen, following the pointer, now and then back to
// the text screen and into graphics again; then one last picture all light
// red with the pointer where the host put it last, and waits to end.
void drawUntilStopped() {
  using namespace pc;
  registerfarbgidriver(EGAVGA_driver_far);
  int16_t driver = DETECT, mode = 0;
  initgraph(&driver, &mode, "");
  REGPACK r;
  r.r_ax = 0x0000;  // mouse reset, then show the pointer
  intr(0x33, &r);
  r.r_ax = 0x0001;
  intr(0x33, &r);
  for (int i = 0; !stopDrawing; ++i) {
    r.r_ax = 0x0003;  // where the pointer is and which buttons are down
    intr(0x33, &r);
    setfillstyle(SOLID_FILL, i % 16);
    bar(0, 0, 639, 349);
    if (i % 40 == 39) {
      closegraph();
      cputs("text for a moment");
      initgraph(&driver, &mode, "");
    }
  }
  do {
    r.r_ax = 0x0003;
    intr(0x33, &r);
  } while (r.r_cx != kLastX || r.r_dx != kLastY);
  setfillstyle(SOLID_FILL, LIGHTRED);
  bar(0, 0, 639, 349);
  lastPictureDrawn = true;
  getch();  // until the host ends the program
}

TEST(Window, PresentsWhileTheProgramDrawsAndShowsItsLastPicture) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    pc::MachineConfig config;
    config.err = [](std::string_view) {};
    pc::Machine machine(config);
    pc::HostPort port(machine);
    host::Settings settings;
    settings.scale = 1;
    host::Window window(port, settings);
    std::string error;
    ASSERT_TRUE(window.open(error)) << error;

    std::atomic<int> status{-1};
    std::thread program([&] { status = port.run(drawUntilStopped); });
    for (int i = 0; i < 150; ++i) {
      port.pushPointer(pc::PointerEvent{(i * 7) % 640, (i * 3) % 350, 0});
      window.present(i % 3 == 0);
    }
    port.pushPointer(pc::PointerEvent{kLastX, kLastY, 0});
    stopDrawing = true;
    while (!lastPictureDrawn) std::this_thread::yield();
    window.present(false);
    const auto& shown = window.presented();
    const auto at = [&shown](int x, int y) { return shown[static_cast<std::size_t>(y) * 640 + x]; };
    EXPECT_EQ(at(639, 349), 0xFF5555u) << "the last picture is not what was presented";
    EXPECT_EQ(at(100, 320), 0xFF5555u);
    // The arrow over it: its black tip and the white inside below.
    EXPECT_EQ(at(kLastX, kLastY), 0x000000u);
    EXPECT_EQ(at(kLastX + 1, kLastY + 2), 0xFFFFFFu);
    EXPECT_EQ(at(kLastX + 11, kLastY), 0xFF5555u);
    port.requestTermination(0);
    program.join();
    EXPECT_EQ(status, 0);
  }
  SDL_Quit();
}

// A blink of the text cursor draws its cell again, and only it: the
// picture is then exactly the whole screen rendered with the cursor as it
// now is, the pointer over the cell or elsewhere. Any other change since
// (or graphics mode) asks for the whole picture, leaving it untouched.
TEST(Window, ABlinkDrawsTheCursorsCellAgainAndNothingElse) {
  pc::MachineConfig config;
  config.err = [](std::string_view) {};
  pc::Machine machine(config);
  pc::HostPort port(machine);
  pc::cputs("Press any key");
  pc::REGPACK r;
  r.r_ax = 0x0000;  // mouse reset, then show the pointer
  pc::intr(0x33, &r);
  r.r_ax = 0x0001;
  pc::intr(0x33, &r);
  const auto pointAt = [&](int x, int y) {
    port.pushPointer(pc::PointerEvent{x, y, 0});
    r.r_ax = 0x0003;  // the driver takes the pointer's move
    pc::intr(0x33, &r);
  };
  const std::size_t size = std::size_t{640} * 350;
  for (const bool onTheCell : {false, true}) {
    SCOPED_TRACE(onTheCell ? "the pointer on the cursor's cell" : "the pointer elsewhere");
    const int column = pc::wherex() - 1;  // where the text so far ends, on row 0
    ASSERT_EQ(pc::wherey(), 1);
    if (onTheCell) {
      pointAt(column * 8 + 3, 5);
    } else {
      pointAt(300, 200);
    }
    std::vector<uint32_t> picture(size), whole(size);
    const uint64_t key = port.render(picture.data(), false).key;
    for (const bool on : {true, false, true}) {
      const auto area = port.renderBlink(picture.data(), on, key);
      ASSERT_TRUE(area.has_value());
      EXPECT_EQ(area->left, column * 8);
      EXPECT_EQ(area->top, 0);
      EXPECT_EQ(area->right, column * 8 + 8);
      EXPECT_EQ(area->bottom, 14);
      port.render(whole.data(), on);
      EXPECT_TRUE(picture == whole) << "cursor " << (on ? "on" : "off");
    }
    // The screen changed since `key` was rendered: nothing drawn.
    pc::cputs(".");
    const std::vector<uint32_t> before = picture;
    EXPECT_FALSE(port.renderBlink(picture.data(), false, key).has_value());
    EXPECT_TRUE(picture == before);
  }
  pc::registerfarbgidriver(pc::EGAVGA_driver_far);
  int16_t driver = pc::DETECT, mode = 0;
  pc::initgraph(&driver, &mode, "");
  std::vector<uint32_t> picture(size);
  const uint64_t key = port.render(picture.data(), false).key;
  EXPECT_FALSE(port.renderBlink(picture.data(), true, key).has_value()) << "in graphics mode";
}

}  // namespace
