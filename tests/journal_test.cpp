// The recovery journal: its file's encoding (round trips, and every
// damaged, cut or foreign file refused), the names, the decision at the
// start, when the writer writes and when the journal goes; then the writer
// and the store on a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/edit/journal_file.hpp"
#include "host/edit/journal_policy.hpp"
#include "host/edit/journal_store.hpp"
#include "host/edit/journal_writer.hpp"

namespace {

using namespace std::chrono_literals;
using host::Journal;
using host::JournalInput;
using host::JournalStep;
using host::RecoveryAnswer;

pc::EditorState stateOf(std::vector<uint8_t> bytes, std::array<int32_t, 6> marks) {
  pc::EditorState s;
  s.recording = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  s.marks = marks;
  return s;
}

Journal sample() {
  return Journal{JournalInput{"/home/u/takes/ZAR.VOI", 52466, 0x0123456789abcdefULL},
                 stateOf({0x00, 0xFF, 0x55, 0xAA, 0x01}, {0, 5, 1, 3, -1, 0x7fffffff})};
}

void expectSame(const Journal& a, const Journal& b) {
  EXPECT_EQ(a.input, b.input);
  ASSERT_TRUE(a.state.recording && b.state.recording);
  EXPECT_EQ(*a.state.recording, *b.state.recording);
  EXPECT_EQ(a.state.marks, b.state.marks);
}

TEST(JournalFile, Fnv1a64KnownValues) {
  const auto of = [](std::string_view s) {
    return host::fnv1a64(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  };
  EXPECT_EQ(of(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(of("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(of("foobar"), 0x85944171f73967e8ULL);
  // In pieces as at once.
  EXPECT_EQ(host::fnv1a64(std::span(reinterpret_cast<const uint8_t*>("bar"), 3), of("foo")),
            of("foobar"));
}

TEST(JournalFile, RoundTrips) {
  std::vector<uint8_t> big(host::kMaxJournalRecording);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + 3);
  const Journal cases[] = {
      sample(),
      {JournalInput{"/", 0, 0}, stateOf({}, {})},
      {JournalInput{"/a b/é.wav", ~0ULL, ~0ULL}, stateOf({0x80}, {-5, -4, -3, -2, -1, 0})},
      {JournalInput{"/" + std::string(host::kMaxJournalPath - 1, 'x'), 1, 2},
       stateOf(big, {1, 2, 3, 4, 5, 6})},
  };
  for (const Journal& j : cases) {
    SCOPED_TRACE(j.input.path.substr(0, 20));
    const std::vector<uint8_t> bytes = host::encodeJournal(j);
    EXPECT_EQ(bytes.size(), 68 + j.input.path.size() + j.state.recording->size());
    const auto back = host::decodeJournal(bytes);
    ASSERT_TRUE(back);
    expectSame(*back, j);
  }
}

TEST(JournalFile, LayoutOfTheHeader) {
  const std::vector<uint8_t> bytes = host::encodeJournal(sample());
  const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 16);
  const std::vector<uint8_t> expected = {
      'M', 'L', 'V', 'X', 'J',  'R',  'N', 'L',
      1,   0,   0,   0,   0xF2, 0xCC, 0,   0};  // version 1, size 52466
  EXPECT_EQ(head, expected);
  EXPECT_EQ(bytes[28], 21);      // the path's length
  EXPECT_EQ(bytes[32 + 21], 5);  // the recording's
}

TEST(JournalFile, EveryCutIsRefused) {
  const std::vector<uint8_t> bytes = host::encodeJournal(sample());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(host::decodeJournal(std::span(bytes).first(n))) << "cut to " << n;
  }
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(host::decodeJournal(longer));
}

TEST(JournalFile, EveryDamagedByteIsRefused) {
  const std::vector<uint8_t> bytes = host::encodeJournal(sample());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (const int flip : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> damaged = bytes;
      damaged[i] = static_cast<uint8_t>(damaged[i] ^ flip);
      EXPECT_FALSE(host::decodeJournal(damaged)) << "byte " << i << " ^ " << flip;
    }
  }
}

TEST(JournalFile, ForeignFilesAreRefused) {
  // A journal of another version, its sum made right.
  std::vector<uint8_t> version2 = host::encodeJournal(sample());
  version2[8] = 2;
  version2.resize(version2.size() - 8);
  const uint64_t sum = host::fnv1a64(version2);
  for (int i = 0; i < 8; ++i) version2.push_back(static_cast<uint8_t>(sum >> (8 * i)));
  // One whose recording is longer than any memory holds, its length field
  // alone telling.
  std::vector<uint8_t> huge = host::encodeJournal(sample());
  huge[32 + 21 + 2] = 0x20;
  const std::vector<std::vector<uint8_t>> cases = {
      {},
      {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
      std::vector<uint8_t>(200, 0),
      version2,
      huge,
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_FALSE(host::decodeJournal(cases[i])) << "case " << i;
  }
}

TEST(JournalPolicy, Folder) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"/s", "/h", "/s/malvix"},
      {nullptr, "/h", "/h/.local/state/malvix"},
      {"", "/h", "/h/.local/state/malvix"},
      {"relative", "/h", "/h/.local/state/malvix"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::journalFolder(c.xdg, c.home), c.folder)
        << (c.xdg ? c.xdg : "null") << " " << (c.home ? c.home : "null");
  }
}

TEST(JournalPolicy, Names) {
  const std::string stem = host::journalStem("/home/u/ZAR.VOI");
  EXPECT_EQ(stem.size(), 16U);
  EXPECT_EQ(stem.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(stem, host::journalStem("/home/u/ZAR.VOI"));
  EXPECT_NE(stem, host::journalStem("/home/u/ZAR.VO"));
  EXPECT_EQ(host::journalStem(""), "cbf29ce484222325");

  struct Case {
    std::set<std::string> taken;
    const char* name;
  };
  const Case cases[] = {
      {{}, "s.mvj"},
      {{"t.mvj", "s-2.mvj"}, "s.mvj"},
      {{"s.mvj"}, "s-2.mvj"},
      {{"s.mvj", "s-2.mvj", "s-4.mvj"}, "s-3.mvj"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::freeJournalName("s", c.taken), c.name);

  EXPECT_TRUE(host::isJournalName("0123456789abcdef.mvj"));
  EXPECT_TRUE(host::isJournalName("a-2.mvj"));
  EXPECT_FALSE(host::isJournalName(".mvj"));
  EXPECT_FALSE(host::isJournalName(".a.mvj.Xy12Zq"));  // a write under way
  EXPECT_FALSE(host::isJournalName("a.mvj~"));
}

TEST(JournalPolicy, StartDecision) {
  const JournalInput ours{"/in/ZAR.VOI", 10, 99};
  const JournalInput otherBytes{"/in/ZAR.VOI", 10, 98};
  const JournalInput otherSize{"/in/ZAR.VOI", 11, 99};
  const JournalInput otherPath{"/in/b.voi", 10, 99};
  using F = host::FoundJournal;
  struct Case {
    const char* what;
    std::vector<F> found;
    std::optional<std::size_t> offer;
    std::vector<std::size_t> otherBytes;
  };
  const Case cases[] = {
      {"none", {}, std::nullopt, {}},
      {"same input and bytes", {{"a.mvj", ours, 5}}, 0, {}},
      {"unreadable", {{"a.mvj", std::nullopt, 5}}, std::nullopt, {}},
      {"another file", {{"a.mvj", otherPath, 5}}, std::nullopt, {}},
      {"changed bytes, list only",
       {{"a.mvj", otherBytes, 5}, {"b.mvj", otherSize, 6}},
       std::nullopt,
       {0, 1}},
      {"the newest of two",
       {{"a.mvj", ours, 5}, {"a-2.mvj", ours, 9}, {"a-3.mvj", ours, 7}},
       1,
       {}},
      {"offered beside a changed one", {{"a.mvj", otherBytes, 9}, {"a-2.mvj", ours, 1}}, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const host::StartDecision d = host::startDecision(ours, c.found);
    EXPECT_EQ(d.offer, c.offer);
    EXPECT_EQ(d.otherBytes, c.otherBytes);
  }
}

TEST(JournalPolicy, JournalOfTheRun) {
  struct Case {
    std::set<std::string> taken;
    std::optional<std::string> offered;
    RecoveryAnswer answer;
    const char* name;
  };
  const Case cases[] = {
      {{}, std::nullopt, RecoveryAnswer::kLater, "s.mvj"},
      {{"s.mvj"}, "s.mvj", RecoveryAnswer::kRecover, "s.mvj"},
      {{"s.mvj"}, "s.mvj", RecoveryAnswer::kDiscard, "s.mvj"},
      {{"s.mvj"}, "s.mvj", RecoveryAnswer::kLater, "s-2.mvj"},
      {{"s.mvj", "s-2.mvj"}, "s-2.mvj", RecoveryAnswer::kRecover, "s-2.mvj"},
      {{"s.mvj", "s-2.mvj"}, "s-2.mvj", RecoveryAnswer::kDiscard, "s-2.mvj"},
      // A journal of the input's earlier bytes, not offered, is kept.
      {{"s.mvj"}, std::nullopt, RecoveryAnswer::kLater, "s-2.mvj"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::journalForRun("s", c.taken, c.offered, c.answer), c.name)
        << c.offered.value_or("none") << " " << static_cast<int>(c.answer);
  }
}

TEST(JournalPolicy, WhenTheWriterWrites) {
  struct Case {
    bool told;
    bool unsaved;
    bool there;
    std::chrono::milliseconds since;
    JournalStep step;
  };
  const Case cases[] = {
      {false, true, true, 5000ms, JournalStep::kNothing},
      {false, false, true, 5000ms, JournalStep::kNothing},
      {true, true, false, 1000ms, JournalStep::kWrite},
      {true, true, true, 999ms, JournalStep::kWait},
      {true, true, true, 0ms, JournalStep::kWait},
      {true, true, true, 2000ms, JournalStep::kWrite},
      {true, false, true, 0ms, JournalStep::kRemove},
      {true, false, false, 0ms, JournalStep::kNothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::journalStep(c.told, c.unsaved, c.there, c.since), c.step)
        << c.told << c.unsaved << c.there << " " << c.since.count();
  }
}

TEST(JournalPolicy, WhenTheJournalStays) {
  EXPECT_TRUE(host::keepsJournal(host::RunEnd::kClean, true));
  EXPECT_FALSE(host::keepsJournal(host::RunEnd::kClean, false));
  EXPECT_FALSE(host::keepsJournal(host::RunEnd::kDiscarded, true));
  EXPECT_FALSE(host::keepsJournal(host::RunEnd::kDiscarded, false));
}

TEST(JournalPolicy, InputNow) {
  const JournalInput kept{"/a", 3, 4};
  EXPECT_EQ(host::inputNow(kept, kept), host::InputNow::kSame);
  EXPECT_EQ(host::inputNow(kept, JournalInput{"/a", 3, 5}), host::InputNow::kChanged);
  EXPECT_EQ(host::inputNow(kept, JournalInput{"/a", 2, 4}), host::InputNow::kChanged);
  EXPECT_EQ(host::inputNow(kept, std::nullopt), host::InputNow::kGone);
}

// A scratch folder, removed afterwards.
class JournalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "journal_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    folder_ = scratch_ + "/state/malvix";
  }
  void TearDown() override { std::filesystem::remove_all(scratch_); }

  std::vector<std::string> namesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string scratch_;
  std::string folder_;
};

TEST_F(JournalFiles, FolderIsPrivate) {
  std::string error;
  ASSERT_TRUE(host::makeJournalFolder(folder_, error)) << error;
  for (const std::string& f : {scratch_ + "/state", folder_}) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700U) << f;
  }
  ASSERT_TRUE(host::makeJournalFolder(folder_, error)) << error;  // again: there already
}

TEST_F(JournalFiles, WriteReadRemove) {
  std::string error;
  ASSERT_TRUE(host::makeJournalFolder(folder_, error));
  const Journal j = sample();
  ASSERT_TRUE(host::writeJournalFile(folder_, "a.mvj", host::encodeJournal(j), error)) << error;
  std::ofstream(folder_ + "/b.mvj") << "not a journal";
  EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"a.mvj", "b.mvj"}));  // no temporary left
  const auto back = host::readJournal(folder_ + "/a.mvj");
  ASSERT_TRUE(back);
  expectSame(*back, j);
  const std::vector<host::FoundJournal> found = host::findJournals(folder_);
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0].input, j.input);
  EXPECT_FALSE(found[1].input);
  EXPECT_GT(found[0].writtenAt, 0);
  ASSERT_TRUE(host::removeJournalFile(folder_, "a.mvj", error));
  ASSERT_TRUE(host::removeJournalFile(folder_, "a.mvj", error));  // gone already
  EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"b.mvj"});
}

TEST_F(JournalFiles, InputIdentity) {
  const std::string path = scratch_ + "/in.voi";
  std::ofstream(path, std::ios::binary) << "foobar";
  std::string error;
  const auto input = host::identifyInput(path, error);
  ASSERT_TRUE(input) << error;
  EXPECT_EQ(input->path, std::filesystem::canonical(path).string());
  EXPECT_EQ(input->size, 6U);
  EXPECT_EQ(input->hash, 0x85944171f73967e8ULL);
  EXPECT_FALSE(host::identifyInput(scratch_ + "/none", error));
}

// The writer's ends, each with an interval too long for any write but the
// last word's.
TEST_F(JournalFiles, WriterAtTheEnd) {
  const Journal j = sample();
  struct Case {
    const char* what;
    bool unsaved;
    host::RunEnd end;
    bool stays;
  };
  const Case cases[] = {
      {"unsaved, clean end", true, host::RunEnd::kClean, true},
      {"unsaved, discarded", true, host::RunEnd::kDiscarded, false},
      {"saved, clean end", false, host::RunEnd::kClean, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      host::JournalWriter writer(folder_, "w.mvj", j.input, std::chrono::hours(1));
      writer.told(j.state, c.unsaved);
      writer.ending(c.end);
    }
    const auto back = host::readJournal(folder_ + "/w.mvj");
    EXPECT_EQ(back.has_value(), c.stays);
    if (back) expectSame(*back, j);
  }
}

// A journal given back stays when nothing is told, and goes with the
// first state that has no unsaved edits.
TEST_F(JournalFiles, WriterWithAJournalGivenBack) {
  const Journal j = sample();
  std::string error;
  ASSERT_TRUE(host::makeJournalFolder(folder_, error));
  ASSERT_TRUE(host::writeJournalFile(folder_, "w.mvj", host::encodeJournal(j), error));
  { host::JournalWriter writer(folder_, "w.mvj", j.input, std::chrono::hours(1)); }
  EXPECT_TRUE(host::readJournal(folder_ + "/w.mvj"));
  {
    host::JournalWriter writer(folder_, "w.mvj", j.input, std::chrono::hours(1));
    writer.told(j.state, false);
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/w.mvj"));
}

}  // namespace
