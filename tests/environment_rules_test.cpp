// What the environment decides beside the settings: whether the libraries
// SDL loads may write their own messages.
#include <gtest/gtest.h>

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

}  // namespace
