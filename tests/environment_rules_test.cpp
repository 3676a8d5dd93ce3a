// What the environment decides beside the settings: whether the libraries
// SDL loads may write their own messages, and which X display is asked
// whether it answers before SDL's video starts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/settings/display_named.hpp"
#include "host/settings/display_retry.hpp"
#include "host/sound/library_messages.hpp"

namespace {

TEST(LibraryMessages, OnlyMalvixDebugOneLetsThemThrough) {
  struct Case {
    const char* debug;  // MALVIX_DEBUG, nullptr when not set
    bool speak;
  };
  const Case cases[] = {
      {nullptr, false}, {"", false},   {"0", false},  {"1", true},
      {"yes", false},   {"11", false}, {" 1", false}, {"1 ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::librariesMaySpeak(c.debug), c.speak)
        << "MALVIX_DEBUG=" << (c.debug != nullptr ? c.debug : "(not set)");
  }
}

TEST(DisplayNamed, TheX11DisplaySdlWouldTry) {
  struct Case {
    const char* driver;   // SDL_VIDEODRIVER
    const char* display;  // DISPLAY
    std::optional<std::string> asked;
  };
  const Case cases[] = {
      {nullptr, ":99", ":99"},
      {nullptr, "host:10.0", "host:10.0"},
      {"", ":0", ":0"},
      {"x11", ":0", ":0"},
      {"X11", ":0", ":0"},
      {"wayland,x11", ":0", ":0"},
      {"x11,wayland", ":0", ":0"},
      {"wayland", ":0", std::nullopt},
      {"offscreen", ":0", std::nullopt},
      {"dummy", ":0", std::nullopt},
      {"x111", ":0", std::nullopt},
      {"x1", ":0", std::nullopt},
      {"wayland,", ":0", std::nullopt},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
      {"x11", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::x11DisplayNamed(c.driver, c.display), c.asked)
        << "SDL_VIDEODRIVER=" << (c.driver != nullptr ? c.driver : "(not set)")
        << " DISPLAY=" << (c.display != nullptr ? c.display : "(not set)");
  }
}

// After a failed connection, another only while a server is there that
// did not refuse: one dropping connections as it resets, or one that has
// just set one up. Nothing listening, or a refusal, is told at once.
TEST(DisplayRetry, ConnectsAgainOnlyWhileTheServerIsThere) {
  using host::SetupReply;
  const struct {
    SetupReply reply;
    bool again;
  } cases[] = {
      {SetupReply::kNoListener, false},
      {SetupReply::kClosedUnanswered, true},
      {SetupReply::kAccepted, true},
      {SetupReply::kRefused, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::connectAgain(c.reply), c.again) << static_cast<int>(c.reply);
  }
}

}  // namespace
