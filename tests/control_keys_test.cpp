// The keys and the wheel as clicks on the editor's controls: which key
// stands for which click (a table), and each key's effect on the editor
// against the click it stands for, through the call log; a held key
// repeats as a held button does; a burst of the wheel is held to a few
// clicks; the view follows the sound only when asked, once it has left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "digitize/vpmod.hpp"
#include "host/app/control_places.hpp"
#include "host/controls/control_clicker.hpp"
#include "host/controls/follow_click.hpp"
#include "host/controls/key_clicks.hpp"
#include "host/controls/wheel_clicks.hpp"
#include "host/session/keymap.hpp"
#include "malvix/layout.hpp"
#include "platform/host_port.hpp"
#include "tests/editor_fixture.hpp"

namespace {

using host::ControlClick;
using host::KeyCommand;
using host::Screen;
using malvix::MouseX;
using malvix::MouseY;
using Kind = KeyCommand::Kind;

// The mouse buttons, as the driver reports them.
constexpr uint16_t kLeftButton = 1, kRightButton = 2;

const host::ControlPlaces& places() {
  static const host::ControlPlaces p = host::programControlPlaces();
  return p;
}

// The keys the tables name, each as the window hands it on.
enum class ControlKey {
  kSpace,
  kLeft,
  kRight,
  kPageUp,
  kPageDown,
  kHome,
  kEnd,
  kZoomIn,   // +
  kZoomOut,  // -
  kEscape,
  kFollow,  // F
  kHelp,    // F1
  kOther,   // A
};

host::KeyPress pressOf(ControlKey key, host::Modifiers mods) {
  using host::KeyName;
  static constexpr std::pair<KeyName, char> kPresses[] = {
      {KeyName::kCharacter, ' '}, {KeyName::kLeft, 0},        {KeyName::kRight, 0},
      {KeyName::kPageUp, 0},      {KeyName::kPageDown, 0},    {KeyName::kHome, 0},
      {KeyName::kEnd, 0},         {KeyName::kCharacter, '+'}, {KeyName::kCharacter, '-'},
      {KeyName::kEscape, 0},      {KeyName::kCharacter, 'f'}, {KeyName::kFunction, 0},
      {KeyName::kCharacter, 'a'},
  };
  const auto [name, character] = kPresses[static_cast<int>(key)];
  host::KeyPress press;
  press.name = name;
  press.character = character;
  press.function = name == KeyName::kFunction ? 1 : 0;
  press.mods = mods;
  return press;
}

// What the keymap makes of a key, and the click for a control's.
struct Action {
  Kind kind;
  ControlClick click;
};
Action actionOf(ControlKey key, host::Modifiers mods, Screen screen, bool playing) {
  const KeyCommand command = host::keyCommand(pressOf(key, mods), screen, playing);
  const ControlClick click =
      command.kind == Kind::kClick ? host::controlClick(command.control, places()) : ControlClick{};
  return {command.kind, click};
}

// What the program does with a press at `click`, in its own terms.
std::string controlAt(const ControlClick& c) {
  using namespace malvix;
  const auto x = static_cast<uint16_t>(c.x);
  const auto y = static_cast<uint16_t>(c.y);
  switch (Area_At(x, y)) {
    case Area::Play:
      return "Play";
    case Area::Stop:
      return "Stop";
    case Area::Scroll_Bar:
      if (x <= kBackLine) return "back";
      if (x >= kForwardLine) return "forward";
      return "track " + std::to_string(x);
    case Area::Zoom:
      if (y <= kZoomIn.box.bottom) return "Zoom In";
      if (y >= kZoomOut.box.top) return "Zoom Out";
      return "between the zoom buttons";
    default:
      return "elsewhere";
  }
}

TEST(ControlKeys, EachKeyStandsForAClickOnItsControl) {
  struct Case {
    ControlKey key;
    bool shift, playing;
    Kind kind;
    std::string control;  // for a click
    uint16_t buttons;
  };
  const std::string first = "track " + std::to_string(malvix::kBackLine + 1);
  const std::string last = "track " + std::to_string(malvix::kScaleRight);
  const Case cases[] = {
      {ControlKey::kSpace, false, false, Kind::kClick, "Play", kLeftButton},
      {ControlKey::kSpace, true, false, Kind::kClick, "Play", kLeftButton},
      {ControlKey::kSpace, false, true, Kind::kClick, "Stop", kLeftButton},
      {ControlKey::kEscape, false, true, Kind::kClick, "Stop", kLeftButton},
      {ControlKey::kEscape, false, false, Kind::kProgramsKey, "", 0},
      {ControlKey::kLeft, false, false, Kind::kClick, "back", kLeftButton},
      {ControlKey::kRight, false, true, Kind::kClick, "forward", kLeftButton},
      {ControlKey::kLeft, true, false, Kind::kClick, "back", kRightButton},
      {ControlKey::kRight, true, false, Kind::kClick, "forward", kRightButton},
      {ControlKey::kPageUp, false, false, Kind::kClick, "back", kRightButton},
      {ControlKey::kPageDown, false, false, Kind::kClick, "forward", kRightButton},
      {ControlKey::kPageDown, true, false, Kind::kClick, "forward", kRightButton},
      {ControlKey::kHome, false, false, Kind::kClick, first, kLeftButton},
      {ControlKey::kEnd, false, false, Kind::kClick, last, kLeftButton},
      {ControlKey::kZoomIn, false, false, Kind::kClick, "Zoom In", kLeftButton},
      {ControlKey::kZoomIn, true, true, Kind::kClick, "Zoom In", kLeftButton},
      {ControlKey::kZoomOut, false, false, Kind::kClick, "Zoom Out", kLeftButton},
      {ControlKey::kFollow, false, false, Kind::kToggleFollow, "", 0},
      {ControlKey::kHelp, true, false, Kind::kShowHelp, "", 0},
      {ControlKey::kOther, false, false, Kind::kProgramsKey, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    SCOPED_TRACE(c.control);
    const Action a = actionOf(c.key, {false, c.shift, false}, Screen::kEditor, c.playing);
    EXPECT_EQ(a.kind, c.kind);
    if (c.kind != Kind::kClick) continue;
    EXPECT_EQ(controlAt(a.click), c.control);
    EXPECT_EQ(a.click.buttons, c.buttons);
  }
}

TEST(ControlKeys, TheTitleAndClosingScreensAndCtrlAndAltKeepEveryKey) {
  for (int k = 0; k <= static_cast<int>(ControlKey::kOther); ++k) {
    for (int bits = 0; bits < 8; ++bits) {
      const auto key = static_cast<ControlKey>(k);
      const bool shift = (bits & 1) != 0, ctrlOrAlt = (bits & 2) != 0, playing = (bits & 4) != 0;
      SCOPED_TRACE(k * 100 + bits);
      for (const Screen screen : {Screen::kTitle, Screen::kClosing}) {
        EXPECT_EQ(actionOf(key, {ctrlOrAlt, shift, false}, screen, playing).kind,
                  Kind::kProgramsKey);
      }
      EXPECT_EQ(actionOf(key, {true, shift, false}, Screen::kEditor, playing).kind,
                Kind::kProgramsKey);
      EXPECT_EQ(actionOf(key, {false, shift, true}, Screen::kEditor, playing).kind,
                Kind::kProgramsKey);
    }
  }
}

// The editor on 20,000 bytes (160,000 samples), with the host's clicker on
// its port: each step of a script once by its key and once by the user's
// own click on the control, from a fresh start each time.
struct ControlRun : testing_support::EditorFixture {
  struct Outcome {
    std::vector<std::string> log;
    int32_t offs = 0, scale = 0;
    bool playing = false;
    uint16_t x = 0, y = 0;
  };
  static constexpr pc::PointerEvent kUser{300, 340, 0};

  void SetUp() override { start(); }
  void TearDown() override { malvix::vpmod::Reset(); }
  void start() {
    boot(std::vector<uint8_t>(20000, 0x5A));
    port = std::make_unique<pc::HostPort>(*m);
    clicker = std::make_unique<host::ControlClicker>(*port);
    clicker->pointer(kUser);
    pass();
    m->callLog().take();
  }
  Outcome outcome() {
    return {m->callLog().take(), e.Offs_Window, e.Scale, !port->timerSlow(), MouseX, MouseY};
  }
  // The key pressed, a pass, released, a pass.
  Outcome byKey(ControlKey key, bool shift) {
    const Action a = actionOf(key, {false, shift, false}, Screen::kEditor, !port->timerSlow());
    EXPECT_EQ(a.kind, Kind::kClick);
    EXPECT_TRUE(clicker->hold(a.click, 7));
    pass();
    EXPECT_TRUE(clicker->release(7));
    pass();
    return outcome();
  }
  // The user's click at (x, y), a pass, then the pointer back, a pass.
  Outcome byClick(int x, int y, uint16_t buttons) {
    m->input().pushPointer({x, y, buttons});
    pass();
    m->input().pushPointer({x, y, 0});
    m->input().pushPointer(kUser);
    pass();
    return outcome();
  }

  std::unique_ptr<pc::HostPort> port;
  std::unique_ptr<host::ControlClicker> clicker;
};

TEST_F(ControlRun, AScriptByKeysDoesWhatTheSameScriptByClicksDoes) {
  struct Step {
    ControlKey key;
    bool shift;
    int x, y;  // where the user clicks instead, inside the control
    uint16_t buttons;
    int32_t offs, scale;
    bool playing;
  };
  const Step script[] = {
      {ControlKey::kZoomIn, false, 50, 285, kLeftButton, 2000, 4000, false},
      {ControlKey::kRight, false, 635, 260, kLeftButton, 2500, 4000, false},
      {ControlKey::kRight, true, 625, 256, kRightButton, 6500, 4000, false},
      {ControlKey::kPageDown, false, 639, 267, kRightButton, 10500, 4000, false},
      {ControlKey::kLeft, false, 5, 260, kLeftButton, 10000, 4000, false},
      {ControlKey::kPageUp, false, 1, 254, kRightButton, 6000, 4000, false},
      {ControlKey::kLeft, true, 20, 267, kRightButton, 2000, 4000, false},
      {ControlKey::kEnd, false, 618, 260, kLeftButton, 158000, 4000, false},
      {ControlKey::kHome, false, 22, 260, kLeftButton, 0, 4000, false},
      {ControlKey::kZoomIn, true, 79, 299, kLeftButton, 1000, 2000, false},
      {ControlKey::kZoomOut, false, 70, 325, kLeftButton, 0, 4000, false},
      {ControlKey::kSpace, false, 600, 10, kLeftButton, 0, 4000, true},
      {ControlKey::kSpace, false, 560, 5, kLeftButton, 0, 4000, false},
      {ControlKey::kSpace, true, 639, 22, kLeftButton, 0, 4000, true},
      {ControlKey::kEscape, false, 580, 0, kLeftButton, 0, 4000, false},
  };
  std::vector<Outcome> keys, clicks;
  for (const Step& s : script) keys.push_back(byKey(s.key, s.shift));
  malvix::vpmod::Reset();
  start();
  for (const Step& s : script) clicks.push_back(byClick(s.x, s.y, s.buttons));
  std::size_t calls = 0;
  for (std::size_t i = 0; i < std::size(script); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& s = script[i];
    EXPECT_EQ(keys[i].log, clicks[i].log);
    EXPECT_FALSE(keys[i].log.empty());
    calls += keys[i].log.size();
    EXPECT_EQ(keys[i].offs, s.offs);
    EXPECT_EQ(keys[i].scale, s.scale);
    EXPECT_EQ(keys[i].playing, s.playing);
    EXPECT_EQ(clicks[i].offs, s.offs);
    EXPECT_EQ(clicks[i].scale, s.scale);
    EXPECT_EQ(clicks[i].playing, s.playing);
    // The pointer is back where the user left it.
    EXPECT_EQ(keys[i].x, kUser.x);
    EXPECT_EQ(keys[i].y, kUser.y);
  }
  std::printf("script of %zu keys: %zu calls logged, the same as by clicks\n", std::size(script),
              calls);
}

// The picture while a key holds Play: the program's pointer stands on the
// button, and the window shows it where the user left it, as before the
// key, until the program has taken the click and the pointer back.
TEST_F(ControlRun, ThePointerShownStaysWhereTheUserLeftIt) {
  using Picture = std::vector<uint32_t>;
  const auto picture = [this](const pc::HostPort::PointerShown& shown) {
    Picture out(static_cast<std::size_t>(pc::HostPort::kWidth * pc::HostPort::kHeight));
    port->render(out.data(), false, {}, shown);
    return out;
  };
  const Picture before = picture({});
  EXPECT_EQ(clicker->pointerShown().x, -1);
  ASSERT_TRUE(clicker->hold({places().play.x, places().play.y, kLeftButton}, 7));
  pass();
  ASSERT_FALSE(port->timerSlow());  // Play was clicked
  const pc::HostPort::PointerShown shown = clicker->pointerShown();
  EXPECT_EQ(shown.x, kUser.x);
  EXPECT_EQ(shown.y, kUser.y);
  EXPECT_NE(picture({}), before);  // the machine's pointer is on Play
  EXPECT_EQ(picture(shown), before);
  clicker->release(7);
  EXPECT_EQ(clicker->pointerShown().x, kUser.x);  // not yet taken
  pass();
  EXPECT_EQ(clicker->pointerShown().x, -1);
  EXPECT_EQ(picture({}), before);
}

TEST_F(ControlRun, AHeldKeyRepeatsAsAHeldButtonDoes) {
  const auto heldFor = [this](bool byKey) {
    std::vector<std::pair<int32_t, pc::Input::Clock::duration>> seen;
    const auto from = m->input().now();
    const ControlClick forward{places().forward.x, places().forward.y, kLeftButton};
    if (byKey) {
      EXPECT_TRUE(clicker->hold(forward, 7));
      // A second key, or the user's pointer, changes nothing while it is held.
      EXPECT_FALSE(clicker->hold({places().back.x, places().back.y, kLeftButton}, 8));
      clicker->pointer({100, 120, 0});
    } else {
      m->input().pushPointer({forward.x, forward.y, kLeftButton});
    }
    for (int i = 0; i < 6; ++i) {
      pass();
      seen.emplace_back(e.Offs_Window, m->input().now() - from);
    }
    if (byKey) {
      EXPECT_FALSE(clicker->release(8));
      EXPECT_TRUE(clicker->release(7));
    } else {
      m->input().pushPointer({100, 120, 0});
    }
    pass();
    pass();
    seen.emplace_back(e.Offs_Window, std::chrono::seconds(0));
    EXPECT_EQ(MouseX, 100);
    EXPECT_EQ(MouseY, 120);
    return seen;
  };
  const auto keyed = heldFor(true);
  start();
  const auto held = heldFor(false);
  EXPECT_EQ(keyed, held);
  // Six answers while held, a step of an eighth of the window each, then
  // none once released.
  ASSERT_EQ(keyed.size(), 7u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(keyed[static_cast<std::size_t>(i)].first, 1000 * (i + 1));
  EXPECT_EQ(keyed[6].first, 6000);
}

TEST(ControlWheel, EachNotchIsAClickOnAnArrowOrWithCtrlOnTheZoom) {
  struct Case {
    int notches;
    bool ctrl, editing;
    std::string control;  // "" for none
  };
  const Case cases[] = {
      {1, false, true, "forward"}, {3, false, true, "forward"}, {-1, false, true, "back"},
      {1, true, true, "Zoom Out"}, {-2, true, true, "Zoom In"}, {0, false, true, ""},
      {1, false, false, ""},       {-1, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notches);
    const auto click = host::wheelClick(c.notches, c.ctrl, c.editing, places());
    EXPECT_EQ(click ? controlAt(*click) : "", c.control);
    if (click) {
      EXPECT_EQ(click->buttons, kLeftButton);
    }
  }
}

TEST(ControlWheel, ABurstWaitsWhileTheProgramIsBehindAndIsHeldToAFewClicks) {
  const ControlClick forward{630, 260, kLeftButton}, back{10, 260, kLeftButton};
  struct Step {
    const char* what;
    ControlClick click;
    int notches;
    bool busy;
    int clicks;  // taken now
  };
  const Step steps[] = {
      {"one notch, the program idle", forward, 1, false, 1},
      {"a burst of 40 while it is behind", forward, 40, true, 0},
      {"nothing more, still behind", forward, 0, true, 0},
      {"then: the few held", forward, 0, false, host::WheelBacklog::kMostPending},
      {"two notches", forward, 2, false, 2},
      {"one back after two forward: back alone", forward, 2, true, 0},
      {"", back, 1, false, 1},
      {"no notch", back, 0, false, 0},
  };
  host::WheelBacklog backlog;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    backlog.add(s.click, s.notches);
    ControlClick taken;
    EXPECT_EQ(backlog.take(s.busy, taken), s.clicks);
    if (s.clicks > 0) {
      EXPECT_EQ(taken, s.click);
    }
  }
}

TEST_F(ControlRun, AFastWheelQueuesNoMoreThanAFewScrolls) {
  // As the window's loop does each turn: the notches of its events into
  // the backlog, then the clicks the program is ready for.
  host::WheelBacklog backlog;
  const auto turn = [&](int notches) {
    if (const auto c = host::wheelClick(notches, false, true, places())) backlog.add(*c, notches);
    ControlClick click;
    const bool busy = clicker->busy() || port->pointerEventsWaiting() > 0;
    if (const int n = backlog.take(busy, click); n > 0) clicker->clicks(click, n);
  };
  turn(60);  // one burst: 3 clicks
  turn(60);  // the program has taken none: waits, held to 3
  EXPECT_GT(port->pointerEventsWaiting(), 0u);
  while (port->pointerEventsWaiting() > 0) pass();
  EXPECT_EQ(e.Offs_Window, 3 * 1000);
  turn(0);  // the 3 held
  while (port->pointerEventsWaiting() > 0) pass();
  EXPECT_EQ(e.Offs_Window, 6 * 1000);
  turn(0);
  EXPECT_EQ(port->pointerEventsWaiting(), 0u);
  EXPECT_EQ(MouseX, kUser.x);
}

host::FollowFacts following(int64_t heard, int64_t first, int64_t width) {
  host::FollowFacts f;
  f.on = f.editing = f.free = true;
  f.heard = heard;
  f.first = first;
  f.width = width;
  f.samples = 160000;
  return f;
}

TEST(ControlFollow, TheViewIsClickedOnlyOnceTheSoundHasLeftItAndOnlyWhenOn) {
  struct Case {
    const char* what;
    host::FollowFacts facts;
    bool clicked;
  };
  const auto with = [](host::FollowFacts f, auto change) {
    change(f);
    return f;
  };
  const Case cases[] = {
      {"in view", following(4000, 0, 8000), false},
      {"the view's last sample", following(7999, 0, 8000), false},
      {"just past it", following(8000, 0, 8000), true},
      {"before the view", following(100, 50000, 8000), true},
      {"off", with(following(8000, 0, 8000), [](auto& f) { f.on = false; }), false},
      {"not editing", with(following(8000, 0, 8000), [](auto& f) { f.editing = false; }), false},
      {"a button held", with(following(8000, 0, 8000), [](auto& f) { f.free = false; }), false},
      {"not playing", with(following(8000, 0, 8000), [](auto& f) { f.heard.reset(); }), false},
      {"clicked in this view",
       with(following(8000, 0, 8000), [](auto& f) { f.clickedInThisView = true; }), false},
      {"before the first pass", following(8000, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto click = host::followClick(c.facts, places());
    ASSERT_EQ(click.has_value(), c.clicked);
    if (click) {
      EXPECT_EQ(click->buttons, kLeftButton);
      EXPECT_EQ(controlAt(*click).rfind("track ", 0), 0u);
    }
  }
}

// The sound played through the recording at the widest and the narrowest
// views: each time it leaves the view, the click on the track brings the
// view to it, beginning at most a column's worth of samples before it; never
// a click while it is in view, nor at all when off.
TEST_F(ControlRun, TheViewJumpsOnOnceTheSoundLeavesItAndNeverWhenOff) {
  for (const int32_t scale : {64000, 8000}) {
    for (const bool on : {true, false}) {
      SCOPED_TRACE(std::to_string(scale) + (on ? " on" : " off"));
      start();
      e.Scale = scale;
      int jumps = 0;
      for (int64_t heard = 0; heard < 160000; heard += 700) {
        host::FollowFacts f = following(heard, e.Offs_Window, e.Scale);
        f.on = on;
        const bool inView = e.Offs_Window <= heard && heard < e.Offs_Window + e.Scale;
        const auto click = host::followClick(f, places());
        EXPECT_EQ(click.has_value(), on && !inView);
        if (!click) continue;
        ++jumps;
        clicker->clicks(*click, 1);
        pass();
        pass();
        EXPECT_LE(e.Offs_Window, heard);
        EXPECT_GT(e.Offs_Window + e.Scale, heard);
        // Near the end the editor keeps the recording's end in the view's
        // middle at the most.
        const int64_t last = 160000 - e.Scale / 2;
        EXPECT_GE(e.Offs_Window, std::min(heard - 160000 / malvix::kScaleLength - 1, last));
      }
      // The widest view: on at 64,000, then to the end (its middle at the
      // recording's end at the most).
      EXPECT_EQ(jumps, !on ? 0 : scale == 64000 ? 2 : jumps);
      EXPECT_EQ(jumps > 2, on && scale == 8000);
    }
  }
}

}  // namespace
