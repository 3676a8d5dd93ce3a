// Faults from outside, one at a time, through the whole program: every
// allocation refused in turn, the window closed at every stage, and proof
// that nothing is ever written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <thread>

#include "tests/whole_program.hpp"
#include "work/mouse.hpp"

namespace {

using testing_support::kAbortMessage;
using testing_support::TempDir;

struct Hardening : testing_support::WholeProgram {
  void SetUp() override { dir.write("ZAR.VOI", TempDir::pattern(30000)); }
  void boot(const std::function<void(pc::Machine&)>& arrange = {}) {
    WholeProgram::boot({}, arrange);
  }
  bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && pc->running(); ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
  }
  // The editor polls the mouse, its screen built.
  bool inEditor() {
    return pc->machine().input().waitForPointerWait(std::chrono::seconds(10)) &&
           pc->machine().mouse().pointer().visible;
  }
};

TEST_F(Hardening, EveryAllocationOfStartUpRefusedInTurn) {
  // Start-up allocates the mouse driver's storage, then the voice buffer.
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    boot([n](pc::Machine& m) { m.heap().failAllocationNumber(n); });
    ASSERT_TRUE(pc->waitForKeyWait());
    pc->key(13);
    EXPECT_EQ(pc->waitExit(), 3);
    EXPECT_EQ(pc->stderrText(), kAbortMessage);
    EXPECT_TRUE(playerRemoved());
  }
  // The third allocation is a block operation's scratch block: the editor
  // drops the operation and goes on.
  boot([](pc::Machine& m) { m.heap().failAllocationNumber(3); });
  ASSERT_TRUE(pc->waitForKeyWait());
  pc->key(13);
  ASSERT_TRUE(inEditor());
  EXPECT_EQ(pc->machine().heap().blocksInUse(), 2u);
}

TEST_F(Hardening, ClosingTheWindowWhileLoadingAndWhilePlaying) {
  // While loading: the window closes during the first DOS read.
  boot([](pc::Machine& m) {
    m.dos().setReadFault([&m](uint16_t) -> std::optional<int> {
      m.input().requestTermination(143);
      return std::nullopt;
    });
  });
  ASSERT_TRUE(pc->waitForKeyWait());
  pc->key(13);
  EXPECT_EQ(pc->waitExit(), 143);
  EXPECT_TRUE(playerRemoved());
  EXPECT_EQ(pc->stderrText(), "");

  // While playing: Play, some sound, then the window closes.
  boot();
  ASSERT_TRUE(pc->waitForKeyWait());
  pc->key(13);
  ASSERT_TRUE(inEditor());
  pc->click(610, 10);
  ASSERT_TRUE(waitFor([] { return malvix::vpmod::PLAYING == 1; }));
  pc->machine().clock().stepTicks(500);
  EXPECT_NE(pc->machine().pit().divisor(), 65536u);
  pc->terminate(0);
  EXPECT_EQ(pc->waitExit(), 0);
  EXPECT_TRUE(playerRemoved());
}

// Names, modes, sizes and times of everything under a directory, and the
// contents of its files when `contents`.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root,
                                            bool contents = true) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string data;
    if (contents && e.is_regular_file()) {
      std::ifstream f(e.path(), std::ios::binary);
      data.assign(std::istreambuf_iterator<char>(f), {});
    }
    out[e.path().string()] = std::to_string(st.st_mode) + ":" + std::to_string(st.st_size) + ":" +
                             std::to_string(st.st_mtim.tv_sec) + "." +
                             std::to_string(st.st_mtim.tv_nsec) + ":" + data;
  }
  return out;
}

TEST_F(Hardening, NothingIsWrittenThroughEveryEditorOperation) {
  dir.write("OTHER.TXT", {1, 2, 3});
  std::filesystem::permissions(dir.path() / "ZAR.VOI", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto before = snapshot(dir.path());
  const auto cwdBefore = snapshot(std::filesystem::current_path(), false);
  boot();
  ASSERT_TRUE(pc->waitForKeyWait());
  pc->key(13);
  ASSERT_TRUE(inEditor());
  // Every operation: picks, marks of both blocks, play and stop, scroll,
  // jump, zoom, and the five block operations on both blocks.
  const std::pair<int, int> clicks[] = {
      {100, 200}, {380, 290}, {300, 200}, {380, 320}, {400, 200}, {560, 290}, {500, 200},
      {560, 320}, {610, 10},  {568, 10},  {630, 260}, {10, 260},  {300, 260}, {60, 290},
      {60, 320},  {200, 290}, {220, 30},  {220, 60},  {220, 45},  {270, 45},  {400, 30},
      {400, 60},  {400, 45},  {270, 30},  {450, 30},  {250, 10},  {568, 10}};
  for (const auto& [x, y] : clicks) pc->click(x, y);
  pc->click(10, 10);
  ASSERT_TRUE(pc->waitForKeyWait());
  pc->key(' ');
  EXPECT_EQ(pc->waitExit(), 0);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(snapshot(dir.path()), before);
  EXPECT_EQ(snapshot(std::filesystem::current_path(), false), cwdBefore);
}

}  // namespace
