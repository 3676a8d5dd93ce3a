// SIGINT, SIGTERM and SIGHUP are noted by a handler on whichever thread takes them
// and handed on to the machine by the host's loop on another thread; a
// signal is named in messages as the shell names it.
#include "host/process/termination_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/process/signal_name.hpp"
#include "platform/host_port.hpp"
#include "platform/machine.hpp"

namespace {

using namespace std::chrono_literals;

TEST(TerminationSignals, ASignalTakenOnOneThreadIsHandedOnOnceByAnother) {
  host::catchTerminationSignals();
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    pc::Machine machine;
    pc::HostPort port(machine);
    EXPECT_FALSE(host::forwardPendingSignal(port));
    std::thread taker([sig] { std::raise(sig); });  // the handler runs on this thread
    bool forwarded = false;
    int seenFirst = 0;  // what the hook saw, before the machine was asked
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!forwarded && std::chrono::steady_clock::now() < limit) {
      forwarded = host::forwardPendingSignal(port, [&](int s) {
        EXPECT_FALSE(machine.input().terminationRequested());
        seenFirst = s;
      });
      std::this_thread::sleep_for(1ms);
    }
    taker.join();
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(seenFirst, sig);
    EXPECT_TRUE(machine.input().terminationRequested());
    EXPECT_EQ(machine.input().terminationStatus(), 128 + sig);
    EXPECT_FALSE(host::forwardPendingSignal(port));  // once
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
}

// The window's loop sleeps until an event; a signal wakes it through a
// thread waiting here, and the end of the loop lets that thread go.
TEST(TerminationSignals, ASignalWakesTheWaiterAndTheEndLetsItGo) {
  host::catchTerminationSignals();
  // The wake-ups of signals raised by the tests before, which nobody waited
  // for, are taken first, so that only this test's are counted.
  while (host::waitForSignalFor(0ms) == host::Woken::kSignal) {
  }
  std::vector<bool> woken;
  std::thread waiter([&woken] {
    bool noted = true;
    while (noted) {
      noted = host::waitForSignal();
      woken.push_back(noted);
    }
  });
  std::raise(SIGTERM);
  std::raise(SIGINT);
  host::stopWaitingForSignals();
  waiter.join();
  EXPECT_EQ(woken, (std::vector<bool>{true, true, false}));
  pc::Machine machine;
  pc::HostPort port(machine);
  EXPECT_TRUE(host::forwardPendingSignal(port));
  EXPECT_EQ(machine.input().terminationStatus(), 128 + SIGINT);  // the last one noted
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

// voiplay's watcher waits so, to look at the sound card in between.
TEST(TerminationSignals, ATimedWaitEndsWithTheSignalTheEndOrItsTime) {
  host::catchTerminationSignals();
  EXPECT_EQ(host::waitForSignalFor(std::chrono::milliseconds(1)), host::Woken::kTimeOut);
  std::raise(SIGTERM);
  EXPECT_EQ(host::waitForSignalFor(std::chrono::seconds(10)), host::Woken::kSignal);
  host::stopWaitingForSignals();
  EXPECT_EQ(host::waitForSignalFor(std::chrono::seconds(10)), host::Woken::kStop);
  EXPECT_EQ(host::waitForSignalFor(std::chrono::milliseconds(0)), host::Woken::kTimeOut);
  pc::Machine machine;
  pc::HostPort port(machine);
  EXPECT_TRUE(host::forwardPendingSignal(port));
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
}

// The names as bash's `kill -l` gives them (without "SIG"), for every
// signal from 1 to SIGRTMAX: a few by hand, then all of them from the shell.
TEST(SignalName, AsTheShellNamesIt) {
  const std::pair<int, std::string> cases[] = {
      {SIGTERM, "SIGTERM"},
      {SIGINT, "SIGINT"},
      {SIGHUP, "SIGHUP"},
      {SIGKILL, "SIGKILL"},
      {SIGRTMIN, "SIGRTMIN"},
      {SIGRTMIN + 1, "SIGRTMIN+1"},
      {SIGRTMAX - 1, "SIGRTMAX-1"},
      {SIGRTMAX, "SIGRTMAX"},
      {0, "signal 0"},
      {SIGRTMAX + 1, "signal " + std::to_string(SIGRTMAX + 1)},
  };
  for (const auto& [sig, name] : cases) EXPECT_EQ(host::signalName(sig), name) << sig;

  // "N NAME" a line; NAME empty for the numbers the C library keeps.
  const std::string command = "bash -c 'for n in $(seq 1 " + std::to_string(SIGRTMAX) +
                              "); do echo \"$n $(kill -l $n 2>/dev/null)\"; done'";
  FILE* shell = popen(command.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  char line[64];
  int named = 0;
  while (std::fgets(line, sizeof line, shell) != nullptr) {
    int sig = 0;
    char name[32] = "";
    if (std::sscanf(line, "%d %31s", &sig, name) != 2) continue;
    EXPECT_EQ(host::signalName(sig), std::string("SIG") + name) << sig;
    ++named;
  }
  EXPECT_EQ(pclose(shell), 0);
  EXPECT_GE(named, SIGRTMAX - 2);
}

// Where no window runs, a signal noted while a box was up ends the process
// by that signal once the box is gone, and the rest of the process gets
// back what each signal did before (here SIGHUP ignored, as under nohup).
// Each case in a process of its own, started afresh.
TEST(TerminationSignals, PutBackAsTheyWereAndANotedSignalEndsByItself) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // What the child ends with when something is wrong before the signal.
  enum Wrong { kIgnoredLost = 3, kDefaultLost, kNotNoted, kNotedTwice };
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          std::signal(SIGHUP, SIG_IGN);
          host::catchTerminationSignals();
          std::raise(sig);
          host::restoreTerminationSignals();
          struct sigaction hup {};
          struct sigaction term {};
          ::sigaction(SIGHUP, nullptr, &hup);
          ::sigaction(SIGTERM, nullptr, &term);
          if (hup.sa_handler != SIG_IGN) std::_Exit(kIgnoredLost);
          if (term.sa_handler != SIG_DFL) std::_Exit(kDefaultLost);
          const int noted = host::takePendingSignal();
          if (noted != sig) std::_Exit(kNotNoted);
          if (host::takePendingSignal() != 0) std::_Exit(kNotedTwice);
          host::endBySignal(noted);
        },
        testing::KilledBySignal(sig), "");
  }
}

}  // namespace
