// The whole program on the headless machine: the title screen, start-up,
// the stand-in editor, the closing screen and every exit status.
#include "malvix/frame/frame.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "host/app/abnormal_end.hpp"
#include "platform/host_port.hpp"
#include "tests/whole_program.hpp"
#include "work/mouse.hpp"

namespace {

using testing_support::kAbortMessage;
using testing_support::TempDir;

// Attribute byte that every column of the title's first row must carry; the closing screen's
// corners and the second screen's lower rows expect kGreyOnBlack instead.
constexpr uint8_t kWhiteOnBlack = 0x0F;
constexpr uint8_t kGreyOnBlack = 0x07;

// Runs the whole program on the simulated machine; every test calls boot() or WholeProgram::boot
// itself and then drives it through keys, clicks or termination.
struct FrameFixture : testing_support::WholeProgram {
  // Defaults to a machine with a mouse driver; the flag is captured by value so the configure
  // callback can be kept and run later.
  void boot(bool mouse = true) {
    WholeProgram::boot([mouse](pc::MachineConfig& c) { c.mousePresent = mouse; });
  }
  // Every test starts with a 5000-byte ZAR.VOI, so a successful start-up reports Play_Len as 5000
  // (see the check in the editor test).
  void SetUp() override { dir.write("ZAR.VOI", TempDir::pattern(5000)); }

  // Waits until the editor polls the mouse on the graphics screen, with the
  // recording loaded.
  bool waitForEditor() {
    // Both conditions are needed: the pointer wait alone does not prove graphics mode, and the
    // 10-second limit turns a hang into a failed assertion instead of a stuck test.
    return pc->machine().input().waitForPointerWait(std::chrono::seconds(10)) &&
           pc->mode() == pc::VideoMode::kGraphics;
  }
};

TEST_F(FrameFixture, TitleScreen) {
  boot();
  ASSERT_TRUE(pc->waitForKeyWait());
  EXPECT_EQ(pc->mode(), pc::VideoMode::kText);
  EXPECT_EQ(pc->textRow(1), "Malvix v1.0 - Digital voice recording editor");
  EXPECT_EQ(pc->textRow(2), "");
  EXPECT_EQ(pc->textRow(3), "Requires 80286 or better, EGA or better, and mouse.");
  EXPECT_EQ(pc->textRow(4), "Press [Esc] to quit, any other key to continue.");
  EXPECT_EQ(pc->textRow(5), "");
  // Every one of the 80 columns is checked, not just the text, so the attribute must cover the
  // whole row including trailing blanks; the column is streamed so a failure names it.
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(pc->textAttribute(col, 1), kWhiteOnBlack) << col;
}

TEST_F(FrameFixture, EscAtTheTitleEndsAtOnceWithTheTitleLeftShowing) {
  boot();
  ASSERT_TRUE(pc->waitForKeyWait());
  pc->key(27);
  EXPECT_EQ(pc->waitExit(), 0);
  EXPECT_EQ(pc->mode(), pc::VideoMode::kText);
  EXPECT_EQ(pc->textRow(1), "Malvix v1.0 - Digital voice recording editor");
  EXPECT_EQ(pc->textRow(4), "Press [Esc] to quit, any other key to continue.");
  EXPECT_EQ(pc->stderrText(), "");
  // Zero here, against -1 once the editor is up, shows Esc returned before any mouse detection.
  EXPECT_EQ(malvix::MouseExists, 0);  // start-up never began
  // The heap must be empty too, so nothing was allocated on the Esc path or it was all released
  // before exit.
  EXPECT_EQ(pc->machine().heap().blocksInUse(), 0u);
}

TEST_F(FrameFixture, AnyOtherKeyGoesOnThroughTheEditorToTheClosingScreen) {
  for (const std::vector<uint8_t>& keys :
       {std::vector<uint8_t>{13}, {' '}, {'q'}, {0, 0x3B} /* F1 */}) {
    // Only the first byte identifies the case; F1 traces as 0 since its scan code is sent
    // separately.
    SCOPED_TRACE(keys[0]);
    boot();
    ASSERT_TRUE(pc->waitForKeyWait());
    // Saved before the program touches the driver, so the closing screen can be compared against
    // what the user had.
    const pc::MouseState userState = pc->machine().mouse().state();
    pc->key(keys[0]);
    ASSERT_TRUE(waitForEditor());
    EXPECT_EQ(malvix::MouseExists, -1);
    EXPECT_EQ(malvix::Play_Len, 5000);
    // F1 arrives as 0 then 0x3B; only the 0 is sent at the title, and the 0x3B is held back until
    // the editor is running.
    if (keys.size() > 1) pc->key(keys[1]);  // the rest of an extended key waits in the buffer

    pc->click(10, 10);  // the title box quits
    // For F1 the buffered 0x3B answers the closing screen's key wait at once, so there is no wait
    // to observe and the test goes straight to the exit status.
    if (keys.size() == 1) {
      ASSERT_TRUE(pc->waitForKeyWait());
      EXPECT_EQ(pc->mode(), pc::VideoMode::kText);
      EXPECT_EQ(pc->textRow(1), "Malvix v1.0 - Digital voice recording editor");
      EXPECT_EQ(pc->textRow(3), "Your edits were kept in memory only: C:ZAR.VOI is unchanged.");
      EXPECT_EQ(pc->textRow(5), "Press any key to return to DOS.");
      // Its last line: below it the window writes lines of its own.
      for (int row = malvix::kClosingLastLine + 1; row <= 25; ++row) {
        EXPECT_EQ(pc->textRow(row), "") << row;
      }
      EXPECT_EQ(pc->textAttribute(1, 1), kGreyOnBlack);
      EXPECT_EQ(pc->textAttribute(80, 25), kGreyOnBlack);
      // The mouse driver has the user's state back.
      const pc::MouseState after = pc->machine().mouse().state();
      EXPECT_EQ(after.visibility, userState.visibility);
      EXPECT_EQ(after.maxY, userState.maxY);
      pc->key('x');
    }
    EXPECT_EQ(pc->waitExit(), 0);
    // The closing screen's rows are no longer present after exit, so the screen is cleared after
    // the final key press.
    EXPECT_EQ(pc->textRow(1), "");  // cleared at the very end
    EXPECT_EQ(pc->stderrText(), "");
  }
}

TEST_F(FrameFixture, TheSecondScreenStaysWhenTheGraphicsImagesAreRefused) {
  boot();
  // Must be set before the key press, since the refusal has to hit the switch to graphics that
  // follows it.
  pc->machine().graphics().refuseImages(true);
  ASSERT_TRUE(pc->waitForKeyWait());
  pc->key(13);
  // Status 3 with the second screen still in text mode shows the failure came before graphics were
  // entered.
  EXPECT_EQ(pc->waitExit(), 3);
  EXPECT_EQ(pc->stderrText(), kAbortMessage);
  EXPECT_EQ(pc->mode(), pc::VideoMode::kText);
  EXPECT_EQ(pc->textRow(1), "");
  EXPECT_EQ(pc->textRow(2), "Read MALVIX.DOC for more info.");
  EXPECT_EQ(pc->textAttribute(1, 2), kWhiteOnBlack);
  EXPECT_EQ(pc->textRow(13), "Please wait while I initialize and search for the meaning of life.");
  EXPECT_EQ(pc->textRow(14), "this should take 30 seconds or less.");
  EXPECT_EQ(pc->textAttribute(1, 13), kGreyOnBlack);
  EXPECT_EQ(pc->textAttribute(1, 14), kGreyOnBlack);
}

TEST_F(FrameFixture, StartUpFailuresAfterGraphicsEndWithStatusThreeInGraphicsMode) {
  struct Case {
    const char* what;
    bool mouse;
    bool voiceFile;
  };
  // The voice file is removed and never rewritten, so the case without it must stay last or the
  // mouse case would also lose its file.
  for (const Case c : {Case{"no mouse driver", false, true}, Case{"no voice file", true, false}}) {
    SCOPED_TRACE(c.what);
    if (!c.voiceFile) std::filesystem::remove(dir.path() / "ZAR.VOI");
    boot(c.mouse);
    ASSERT_TRUE(pc->waitForKeyWait());
    pc->key(13);
    EXPECT_EQ(pc->waitExit(), 3);
    EXPECT_EQ(pc->stderrText(), kAbortMessage);
    // No exit handler ran: no closing screen, graphics left as it was.
    EXPECT_EQ(pc->mode(), pc::VideoMode::kGraphics);
    // Exactly one key wait, the title's: the closing screen's wait never happened.
    EXPECT_EQ(pc->machine().input().keyWaits(), 1u);
    // Whether or not the player was installed, it is gone.
    EXPECT_TRUE(playerRemoved());
  }
}

TEST_F(FrameFixture, AnOlderProcessorEndsStartUp) {
  // Bypasses the fixture's boot so only the processor changes and the mouse default stays as the
  // machine config sets it.
  WholeProgram::boot([](pc::MachineConfig& c) { c.cpu8086 = true; });
  ASSERT_TRUE(pc->waitForKeyWait());
  pc->key(13);
  EXPECT_EQ(pc->waitExit(), 3);
  EXPECT_EQ(pc->stderrText(), kAbortMessage);
  EXPECT_TRUE(playerRemoved());
}

// After "Abnormal program termination" the host says why, in the user's
// terms: the real path of a file, the memory there was, the missing driver.
TEST_F(FrameFixture, AFailedStartNamesTheCauseTheMachineSaw) {
  const std::string real = std::filesystem::canonical(dir.path()).string();
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> arrange;
    std::function<void(pc::MachineConfig&)> configure;
    std::function<void(pc::Machine&)> fault;
    pc::FailureKind kind;
    std::string cause;  // its beginning
  };
  const auto none = [](const std::filesystem::path&) {};
  // Each case changes one thing: files through arrange, the machine through configure, or a fault
  // injected after boot; the callbacks a case does not use stay empty.
  const Case cases[] = {
      {"no mouse driver",
       none,
       [](pc::MachineConfig& c) { c.mousePresent = false; },
       {},
       pc::FailureKind::kNoMouseDriver,
       "no mouse driver is loaded"},
      {"an 8086",
       none,
       [](pc::MachineConfig& c) { c.cpu8086 = true; },
       {},
       pc::FailureKind::kOldProcessor,
       "the processor is an 8086; the speaker player needs an 80286"},
      {"no voice file",
       [](const std::filesystem::path& d) { std::filesystem::remove(d / "ZAR.VOI"); },
       {},
       {},
       pc::FailureKind::kFileNotFound,
       "cannot open C:ZAR.VOI: there is no file ZAR.VOI (in any case) in " + real},
      {"a folder named ZAR.VOI",
       [](const std::filesystem::path& d) {
         std::filesystem::remove(d / "ZAR.VOI");
         std::filesystem::create_directory(d / "zar.voi");
       },
       {},
       {},
       pc::FailureKind::kFileNotOpened,
       "cannot open C:ZAR.VOI: " + real + "/zar.voi is a folder, not a file"},
      {"a FIFO named ZAR.VOI",
       [](const std::filesystem::path& d) {
         std::filesystem::remove(d / "ZAR.VOI");
         // mkfifo makes a named pipe where the file should be, so the open finds something that
         // exists but is neither a file nor a folder.
         ASSERT_EQ(::mkfifo((d / "ZAR.VOI").c_str(), 0600), 0);
       },
       {},
       {},
       pc::FailureKind::kFileNotOpened,
       "cannot open C:ZAR.VOI: " + real + "/ZAR.VOI is not a regular file"},
      {"an empty voice file",
       [](const std::filesystem::path& d) { std::ofstream(d / "ZAR.VOI", std::ios::trunc); },
       {},
       {},
       pc::FailureKind::kMemoryRefused,
       "C:ZAR.VOI (" + real + "/ZAR.VOI) is empty"},
      {"too little memory",
       none,
       [](pc::MachineConfig& c) { c.memoryKb = 160; },
       {},
       pc::FailureKind::kMemoryRefused,
       "too little memory: the program needed more than "},
      {"a read that fails",
       none,
       {},
       [](pc::Machine& m) {
         // Every read returns -5; the expected cause reports this as DOS error 5.
         m.dos().setReadFault([](uint16_t) { return std::optional<int>(-5); });
       },
       pc::FailureKind::kFileNotRead,
       "cannot read " + real + "/ZAR.VOI (DOS error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("ZAR.VOI", TempDir::pattern(5000));
    // Clears the lowercase folder a previous case may have made, since only its uppercase twin is
    // rewritten above.
    for (const auto* name : {"zar.voi"}) std::filesystem::remove(dir.path() / name);
    // Called unconditionally, which is why cases with nothing to arrange pass the no-op rather
    // than an empty function.
    c.arrange(dir.path());
    WholeProgram::boot(c.configure, c.fault);
    ASSERT_TRUE(pc->waitForKeyWait());
    pc->key(13);
    EXPECT_EQ(pc->waitExit(), 3);
    // The program's stderr stays the same for every cause; the detail is only available from the
    // host port.
    EXPECT_EQ(pc->stderrText(), kAbortMessage);  // the program's own words, unchanged
    const pc::Failure cause = pc::HostPort(pc->machine()).abortCause();
    // Only the prefix is compared, so the memory case passes whatever amount follows its text.
    EXPECT_EQ(cause.text.substr(0, c.cause.size()), c.cause) << cause.text;
    EXPECT_EQ(cause.kind, c.kind);
    // The machine is dropped before the next case rewrites the directory and boots again.
    pc.reset();
    // remove_all also deletes the FIFO, so the next iteration's write starts from nothing.
    std::filesystem::remove_all(dir.path() / "ZAR.VOI");
  }
  // A program that ends by itself has no cause to tell.
  dir.write("ZAR.VOI", TempDir::pattern(5000));
  boot();
  ASSERT_TRUE(pc->waitForKeyWait());
  pc->key(27);
  EXPECT_EQ(pc->waitExit(), 0);
  // Both fields are read from fresh HostPort views of the same finished machine.
  EXPECT_EQ(pc::HostPort(pc->machine()).abortCause().text, "");
  EXPECT_EQ(pc::HostPort(pc->machine()).abortCause().kind, pc::FailureKind::kNone);
}

// What the window's program prints after "Abnormal program termination":
// the cause, then, only for a missing ZAR.VOI with no FILE named and the
// demo recording where it is installed, the command that opens the demo.
TEST_F(FrameFixture, AMissingVoiceFileWithNoFileNamedOffersTheInstalledDemo) {
  const std::string real = std::filesystem::canonical(dir.path()).string();
  // The causes the machine gives, each from a real run of the program.
  const auto causeOf = [this](bool voiceFile, bool mouse) {
    dir.write("ZAR.VOI", TempDir::pattern(5000));
    if (!voiceFile) std::filesystem::remove(dir.path() / "ZAR.VOI");
    boot(mouse);
    EXPECT_TRUE(pc->waitForKeyWait());
    pc->key(13);
    EXPECT_EQ(pc->waitExit(), 3);
    pc::Failure cause = pc::HostPort(pc->machine()).abortCause();
    pc.reset();
    return cause;
  };
  const pc::Failure noVoiceFile = causeOf(false, true);
  const pc::Failure noMouse = causeOf(true, false);
  ASSERT_EQ(noVoiceFile.text,
            "cannot open C:ZAR.VOI: there is no file ZAR.VOI (in any case) in " + real);
  ASSERT_EQ(noVoiceFile.kind, pc::FailureKind::kFileNotFound);
  // dosName carries the DOS-style name separately from the text, presumably for the formatter's
  // use.
  ASSERT_EQ(noVoiceFile.dosName, "C:ZAR.VOI");
  ASSERT_EQ(noMouse.text, "no mouse driver is loaded");

  // Where the demo may be installed: a plain path, one the shell must be
  // given in quotes, and one with no file.
  const TempDir share;
  share.write("malvix/ZAR.VOI", TempDir::pattern(100));
  share.write("my demo's/ZAR.VOI", TempDir::pattern(100));
  const std::string demo = (share.path() / "malvix/ZAR.VOI").string();
  // POSIX shell quoting: the whole path is in single quotes, and the apostrophe becomes '\''
  // (close quote, escaped quote, reopen).
  const std::string quoted = "'" + share.str() + "/my demo'\\''s/ZAR.VOI'";
  // A folder named ZAR.VOI exists at this path, but only a real file counts as an installed demo.
  std::filesystem::create_directories(share.path() / "folder/ZAR.VOI");
  struct Case {
    const char* what;
    pc::Failure cause;
    bool fileGiven;
    std::filesystem::path demo;
    std::string lines;
  };
  // The demo line appears only when all hold: a kFileNotFound cause, no FILE given, and a regular
  // file at the demo path; each later case breaks one of these.
  const Case cases[] = {
      {"no ZAR.VOI, no FILE, the demo installed", noVoiceFile, false, demo,
       "malvix: " + noVoiceFile.text + "\nmalvix: the demo recording is installed: malvix " + demo +
           "\n"},
      {"the demo under a name the shell must be given in quotes", noVoiceFile, false,
       share.path() / "my demo's/ZAR.VOI",
       "malvix: " + noVoiceFile.text + "\nmalvix: the demo recording is installed: malvix " +
           quoted + "\n"},
      {"a FILE named", noVoiceFile, true, demo, "malvix: " + noVoiceFile.text + "\n"},
      {"no demo installed", noVoiceFile, false, share.path() / "none/ZAR.VOI",
       "malvix: " + noVoiceFile.text + "\n"},
      {"a folder where the demo would be", noVoiceFile, false, share.path() / "folder/ZAR.VOI",
       "malvix: " + noVoiceFile.text + "\n"},
      {"another cause", noMouse, false, demo, "malvix: " + noMouse.text + "\n"},
      {"a program that ended by itself", {}, false, demo, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Pure formatting: no machine runs here, the cause is passed in directly.
    EXPECT_EQ(host::abnormalEndLines(c.cause, c.fileGiven, c.demo), c.lines);
  }
}

TEST_F(FrameFixture, ClosingTheWindowEndsTheProgramAtOnce) {
  // At the title, in the editor and at the closing screen.
  for (int stage = 0; stage < 3; ++stage) {
    SCOPED_TRACE(stage);
    boot();
    ASSERT_TRUE(pc->waitForKeyWait());
    if (stage >= 1) {
      pc->key(13);
      ASSERT_TRUE(waitForEditor());
    }
    if (stage == 2) {
      pc->click(10, 10);
      ASSERT_TRUE(pc->waitForKeyWait());
    }
    // The exit status passed here is expected back unchanged, with nothing on stderr and the
    // player gone at every stage.
    pc->terminate(143);
    EXPECT_EQ(pc->waitExit(), 143);
    EXPECT_EQ(pc->stderrText(), "");
    EXPECT_TRUE(playerRemoved());
  }
}

}  // namespace
