// The recovery journal at the start, on a scratch state folder: two runs of
// Malvix on one file (each its own journal, neither offered the other's
// while it lives, a kill handing the journal on), edits too large for the
// memory offered with the memory they need and kept, a FIFO in the folder,
// a folder not the user's, and the temporary file a killed run left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/app/recovery_start.hpp"
#include "host/edit/journal_owner.hpp"
#include "host/edit/journal_store.hpp"
#include "testing/temp_dir.hpp"

namespace {

using host::RecoveryAnswer;
using host::RecoveryOffer;
using testing_support::TempDir;

// A run as big as 640 KB leaves room for any journal here.
constexpr host::MachineRoom kRoomy{640, 467105, 630591};

class JournalStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_STATE_HOME", (dir_.path() / "state").c_str(), 1);
    input_ = (dir_.path() / "ZAR.VOI").string();
    dir_.write("ZAR.VOI", TempDir::pattern(1000));
    folder_ = (dir_.path() / "state" / "malvix").string();
  }
  void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

  // A start on the input; `answer` is what the user says when asked, and
  // every offer made is kept in `offers_`.
  host::StartFacts start(RecoveryAnswer answer, const host::MachineRoom& room = kRoomy) {
    host::Settings settings;
    settings.input = input_;
    host::StartFacts facts;
    host::startJournal(settings, facts, input_, room, [&](const RecoveryOffer& offer) {
      offers_.push_back(offer);
      return answer;
    });
    return facts;
  }
  // A journal of the input as it is now, holding `length` bytes.
  std::vector<uint8_t> journalBytes(std::size_t length) const {
    std::string error;
    const auto input = host::identifyInput(input_, error);
    pc::EditorState state;
    state.recording = std::make_shared<const std::vector<uint8_t>>(length, 0x5A);
    state.marks = {0, static_cast<int32_t>(length), 0, 0, 0, 0};
    return host::encodeJournal({*input, state});
  }
  void write(const std::string& name, std::size_t length) const {
    std::string error;
    ASSERT_TRUE(host::writeJournalFile(folder_, name, journalBytes(length), error)) << error;
  }
  // A run that writes journal `name` and is killed: a child process that
  // owns it, writes it and ends by SIGKILL.
  void killedRun(const std::string& name, std::size_t length) const {
    const std::vector<uint8_t> bytes = journalBytes(length);
    std::string error;
    ASSERT_TRUE(host::makeJournalFolder(folder_, error)) << error;
    const pid_t child = ::fork();
    if (child == 0) {
      auto attempt = host::ownJournal(folder_, name, host::thisRun());
      if (!attempt.lock || !host::writeJournalFile(folder_, name, bytes, error)) ::_exit(1);
      ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not write its journal";
  }
  bool there(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::path(folder_) / name);
  }
  std::string stem() const {
    std::string error;
    return host::journalStem(host::identifyInput(input_, error)->path);
  }

  TempDir dir_;
  std::string input_;
  std::string folder_;
  std::vector<RecoveryOffer> offers_;
};

// Two live runs on one file: each writes a journal of its own, none is
// offered the other's, and the second is told of the first; once the
// first is killed, its journal is offered to the next start.
TEST_F(JournalStart, TwoLiveRunsOnOneFile) {
  host::StartFacts first = start(RecoveryAnswer::kLater);
  ASSERT_TRUE(first.journal.lock);
  EXPECT_EQ(first.journal.name, stem() + ".mvj");
  EXPECT_EQ(first.journal.notice, "");
  write(first.journal.name, 300);  // its edits

  host::StartFacts second = start(RecoveryAnswer::kDiscard);
  EXPECT_TRUE(offers_.empty()) << "offered " << offers_.front().journal;
  ASSERT_TRUE(second.journal.lock);
  EXPECT_EQ(second.journal.name, stem() + "-2.mvj");
  EXPECT_EQ(second.journal.notice, "also open in Malvix, process " + std::to_string(::getpid()) +
                                       ": edits there are kept there");
  // A third start's Discard touches neither.
  host::StartFacts third = start(RecoveryAnswer::kDiscard);
  EXPECT_TRUE(offers_.empty());
  EXPECT_EQ(third.journal.name, stem() + "-3.mvj");
  EXPECT_TRUE(there(first.journal.name));

  // The first run's journal is then written by one that is killed (a
  // child process): the next start is offered it, and not the second's,
  // newer but still running.
  first.journal.lock.reset();
  third.journal.lock.reset();
  killedRun(stem() + ".mvj", 300);
  write(second.journal.name, 200);
  host::StartFacts next = start(RecoveryAnswer::kRecover);
  ASSERT_EQ(offers_.size(), 1U);
  EXPECT_EQ(offers_[0].journal, folder_ + "/" + stem() + ".mvj");
  EXPECT_TRUE(offers_[0].fit.fits);
  EXPECT_EQ(next.journal.name, stem() + ".mvj");
  EXPECT_TRUE(next.journal.recover);
  EXPECT_TRUE(host::ownerNow(folder_, stem() + ".mvj").running);
}

// A journal larger than this memory holds is offered with the memory it
// needs, never recovered here, and kept as it was: this run writes its own.
TEST_F(JournalStart, EditsTooLargeForTheMemoryAreKept) {
  const host::MachineRoom at500{500, 323745, 630591};
  struct Case {
    RecoveryAnswer answer;
    bool kept;
  };
  for (const Case c : {Case{RecoveryAnswer::kRecover, true}, Case{RecoveryAnswer::kLater, true},
                       Case{RecoveryAnswer::kDiscard, false}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    offers_.clear();
    killedRun(stem() + ".mvj", 420394);
    const std::vector<uint8_t> before = journalBytes(420394);
    host::StartFacts run = start(c.answer, at500);
    ASSERT_EQ(offers_.size(), 1U);
    EXPECT_FALSE(offers_[0].fit.fits);
    EXPECT_EQ(offers_[0].fit.neededKb, 595);
    EXPECT_EQ(offers_[0].bytes, 420394U);
    EXPECT_FALSE(run.journal.recover);
    EXPECT_EQ(there(stem() + ".mvj"), c.kept);
    if (c.kept) {
      EXPECT_NE(run.journal.name, stem() + ".mvj");
      EXPECT_EQ(run.journal.notice,
                "unsaved edits kept need more memory: start Malvix with -m 595");
      EXPECT_TRUE(host::readJournal(folder_ + "/" + stem() + ".mvj"));
    }
    std::filesystem::remove_all(folder_);
  }
}

// Neither a FIFO nor a link in the folder holds the start up or is read
// (a link's name is the run's to replace, never to write through); a FIFO
// where the run's owner file would go moves it to the next name.
TEST_F(JournalStart, AFifoAndALinkInTheFolder) {
  std::string error;
  ASSERT_TRUE(host::makeJournalFolder(folder_, error)) << error;
  ASSERT_EQ(::mkfifo((folder_ + "/" + stem() + ".mvj").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder_ + "/" + stem() + ".mvj.owner").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder_ + "/x.mvj").c_str(), 0600), 0);
  write("elsewhere.mvj", 10);
  std::filesystem::rename(folder_ + "/elsewhere.mvj", dir_.path() / "elsewhere.mvj");
  std::filesystem::create_symlink(dir_.path() / "elsewhere.mvj", folder_ + "/" + stem() + "-2.mvj");
  host::StartFacts run = start(RecoveryAnswer::kRecover);
  EXPECT_TRUE(offers_.empty());
  ASSERT_TRUE(run.journal.lock);
  EXPECT_EQ(run.journal.name, stem() + "-2.mvj");
}

// A state folder another user owns and others can write into is refused,
// and the window is told.
TEST_F(JournalStart, AFolderOfAnothersIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder to another user";
  const std::string state = (dir_.path() / "state").string();
  std::filesystem::create_directory(state);
  ASSERT_EQ(::chmod(state.c_str(), 0777), 0);
  ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
  host::StartFacts run = start(RecoveryAnswer::kRecover);
  EXPECT_FALSE(run.journal.lock);
  EXPECT_EQ(run.journal.name, "");
  EXPECT_EQ(run.journal.notice,
            "unsaved edits not kept: " + state + ": it belongs to another user (user id 65534)");
  EXPECT_FALSE(std::filesystem::exists(folder_));
}

// The whole temporary file of a run killed before its first rename is
// offered as its journal.
TEST_F(JournalStart, AWholeTemporaryLeftBehindIsOffered) {
  std::string error;
  ASSERT_TRUE(host::makeJournalFolder(folder_, error));
  write("t.mvj", 77);
  std::filesystem::rename(folder_ + "/t.mvj", folder_ + "/." + stem() + ".mvj.Qw3rTy");
  host::StartFacts run = start(RecoveryAnswer::kRecover);
  ASSERT_EQ(offers_.size(), 1U);
  EXPECT_EQ(offers_[0].bytes, 77U);
  EXPECT_EQ(run.journal.name, stem() + ".mvj");
  EXPECT_TRUE(run.journal.recover);
  EXPECT_EQ(host::regularFilesIn(folder_),
            (std::vector<std::string>{stem() + ".mvj", stem() + ".mvj.owner"}));
}

}  // namespace
