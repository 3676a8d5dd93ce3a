// The whole program on the headless machine, from its title screen on, with
// a drive C of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "digitize/vpmod.hpp"
#include "host/headless/headless.hpp"
#include "malvix/frame/frame.hpp"
#include "testing/temp_dir.hpp"

namespace testing_support {

// What the runtime's abort writes on standard error.
inline const std::string kAbortMessage = "Abnormal program termination\r\n";

struct WholeProgram : ::testing::Test {
  TempDir dir;
  std::unique_ptr<host::Headless> pc;

  // Starts the program on a fresh machine. `configure` changes the
  // machine's settings, `arrange` the machine itself before the start.
  void boot(const std::function<void(pc::MachineConfig&)>& configure,
            const std::function<void(pc::Machine&)>& arrange = {}) {
    pc.reset();
    pc::MachineConfig c;
    c.driveC = dir.str();
    if (configure) configure(c);
    pc = std::make_unique<host::Headless>(c);
    malvix::Reset_Program();
    if (arrange) arrange(pc->machine());
    pc->start([] { malvix::main(); });
  }

  // The timer back at its normal rate, INT 8 back at the BIOS and the
  // player uninstalled.
  bool playerRemoved() {
    auto& cpu = pc->machine().cpu();
    return cpu.routineName(cpu.vector(0x08)) == "BIOS timer" &&
           pc->machine().pit().divisor() == 65536 && malvix::vpmod::INSTALLED == 0;
  }
};

}  // namespace testing_support
