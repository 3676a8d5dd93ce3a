// The recovery journal: its file's encoding (round trips, and every
// damaged, cut or foreign file refused), the names, the decision at the
// start, when the writer writes and when the journal goes; then the writer
// and the store on a scratch folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/edit/journal_file.hpp"
#include "host/edit/journal_owner.hpp"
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
  return Journal{JournalInput{"/home/u/takes/ZAR.VOI", 52466, 0x0123456789abcdefULL,
                              1765700000123456789, 0x1122334455667788ULL},
                 stateOf({0x00, 0xFF, 0x55, 0xAA, 0x01}, {0, 5, 1, 3, -1, 0x7fffffff})};
}

void expectSame(const Journal& a, const Journal& b) {
  EXPECT_EQ(a.input, b.input);
  ASSERT_TRUE(a.state.recording && b.state.recording);
  EXPECT_EQ(*a.state.recording, *b.state.recording);
  EXPECT_EQ(a.state.marks, b.state.marks);
  EXPECT_EQ(a.part, b.part);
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
      {JournalInput{"/", 0, 0, 0, 0}, stateOf({}, {})},
      {JournalInput{"/a b/é.wav", ~0ULL, ~0ULL, -1, ~0ULL},
       stateOf({0x80}, {-5, -4, -3, -2, -1, 0})},
      {JournalInput{"/" + std::string(host::kMaxJournalPath - 1, 'x'), 1, 2, 3, 4},
       stateOf(big, {1, 2, 3, 4, 5, 6}), true},
  };
  for (const Journal& j : cases) {
    SCOPED_TRACE(j.input.path.substr(0, 20));
    const std::vector<uint8_t> bytes = host::encodeJournal(j);
    EXPECT_EQ(bytes.size(), 88 + j.input.path.size() + j.state.recording->size());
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
      2,   0,   0,   0,   0xF2, 0xCC, 0,   0};  // version 2, size 52466
  EXPECT_EQ(head, expected);
  EXPECT_EQ(bytes[28], 21);      // the path's length
  EXPECT_EQ(bytes[32 + 21], 5);  // the recording's
  // After the recording: the input's modification time and inode.
  const std::size_t after = 60 + 21 + 5;
  EXPECT_EQ(bytes[after], 0x15);  // 1765700000123456789 = 0x1881'06CB'8744'0D15
  EXPECT_EQ(bytes[after + 7], 0x18);
  EXPECT_EQ(bytes[after + 8], 0x88);
  EXPECT_EQ(bytes[after + 15], 0x11);
  EXPECT_EQ(bytes[after + 16], 0);  // flags: not a part
  EXPECT_EQ(bytes.size(), after + 28);
  Journal part = sample();
  part.part = true;
  EXPECT_EQ(host::encodeJournal(part)[after + 16], 1);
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
  // Journals of other versions, their sums made right: version 1 (whose
  // hash was of the whole input) and a later one.
  const auto ofVersion = [](uint8_t version) {
    std::vector<uint8_t> bytes = host::encodeJournal(sample());
    bytes[8] = version;
    bytes.resize(bytes.size() - 8);
    const uint64_t sum = host::fnv1a64(bytes);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(sum >> (8 * i)));
    return bytes;
  };
  // One with a flag this version does not know.
  const auto withFlags = [](uint32_t flags) {
    std::vector<uint8_t> bytes = host::encodeJournal(sample());
    bytes.resize(bytes.size() - 12);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(flags >> (8 * i)));
    const uint64_t sum = host::fnv1a64(bytes);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(sum >> (8 * i)));
    return bytes;
  };
  // One whose recording is longer than any memory holds, its length field
  // alone telling.
  std::vector<uint8_t> huge = host::encodeJournal(sample());
  huge[32 + 21 + 2] = 0x20;
  const std::vector<std::vector<uint8_t>> cases = {
      {},
      {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
      std::vector<uint8_t>(200, 0),
      ofVersion(1),
      ofVersion(3),
      withFlags(2),
      withFlags(0x80000000),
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

TEST(JournalPolicy, NamesOfOneInputsJournalsOwnersAndTemporaries) {
  struct Case {
    const char* name;
    bool ofStem;                           // isJournalOf(name, "s")
    std::optional<std::string> owner;      // journalOfOwner
    std::optional<std::string> temporary;  // journalOfTemporary
  };
  const Case cases[] = {
      {"s.mvj", true, std::nullopt, std::nullopt},
      {"s-2.mvj", true, std::nullopt, std::nullopt},
      {"s-12.mvj", true, std::nullopt, std::nullopt},
      {"s-.mvj", false, std::nullopt, std::nullopt},
      {"s-x.mvj", false, std::nullopt, std::nullopt},
      {"st.mvj", false, std::nullopt, std::nullopt},
      {"s.mvj.owner", false, "s.mvj", std::nullopt},
      {"s-2.mvj.owner", false, "s-2.mvj", std::nullopt},
      {".owner", false, std::nullopt, std::nullopt},
      {".s.mvj.Ab12Zq", false, std::nullopt, "s.mvj"},
      {".s-3.mvj.000000", false, std::nullopt, "s-3.mvj"},
      {".s.mvj.Ab12Z", false, std::nullopt, std::nullopt},   // five letters
      {".s.mvj.Ab-2Zq", false, std::nullopt, std::nullopt},  // not mkostemp's
      {".s.voi.Ab12Zq", false, std::nullopt, std::nullopt},  // a save's
      {"s.mvj.Ab12Zq", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::isJournalOf(c.name, "s"), c.ofStem);
    EXPECT_EQ(host::journalOfOwner(c.name), c.owner);
    EXPECT_EQ(host::journalOfTemporary(c.name), c.temporary);
  }
  EXPECT_EQ(host::ownerName("s-2.mvj"), "s-2.mvj.owner");
}

TEST(JournalPolicy, WhatBecomesOfATemporaryLeftBehind) {
  using host::TemporaryStep;
  struct Case {
    bool whole;
    int64_t temporary;
    std::optional<int64_t> journal;
    TemporaryStep step;
  };
  const Case cases[] = {
      {true, 5, std::nullopt, TemporaryStep::kPutInPlace},  // killed before the first rename
      {true, 9, 5, TemporaryStep::kPutInPlace},             // the newest edits
      {true, 5, 5, TemporaryStep::kPutInPlace},
      {true, 4, 5, TemporaryStep::kRemove},   // older than the journal
      {false, 9, 5, TemporaryStep::kRemove},  // cut short
      {false, 9, std::nullopt, TemporaryStep::kRemove},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::temporaryStep(c.whole, c.temporary, c.journal), c.step)
        << c.whole << " " << c.temporary << " " << c.journal.value_or(-1);
  }
}

TEST(JournalPolicy, OwnerText) {
  const host::JournalOwner owner{4242, "box", "ann", 1765700000};
  EXPECT_EQ(host::ownerText(owner), "process 4242\nhost box\nuser ann\nstarted 1765700000\n");
  EXPECT_EQ(host::parseOwner(host::ownerText(owner)), owner);
  const char* refused[] = {
      "",
      "process 4242\nhost box\nuser ann\n",                    // one missing
      "process 4242\nhost box\nuser ann\nstarted 1765700000",  // cut short
      "process x\nhost box\nuser ann\nstarted 1\n",            // not a number
      "process 0\nhost box\nuser ann\nstarted 1\n",            // no process
      "process 4242\nhostbox\nuser ann\nstarted 1\n",          // no value
  };
  for (const char* text : refused) EXPECT_FALSE(host::parseOwner(text)) << text;
}

TEST(JournalPolicy, TheFoldersMustBeTheUsers) {
  using host::JournalFolderFacts;
  const unsigned me = 1000;
  struct Case {
    JournalFolderFacts facts;
    bool journalFolder;  // taken as the journal folder
    bool stateFolder;    // taken as the folder above it
  };
  const Case cases[] = {
      {{true, me, 0700}, true, true},
      {{true, me, 0755}, false, true},   // others read the journals
      {{true, me, 0300}, false, true},   // not even the user lists them
      {{true, me, 0770}, false, false},  // the group writes
      {{true, me, 0777}, false, false},
      {{true, 0, 01777}, false, true},     // /tmp: others write only names of theirs
      {{true, 0, 0755}, false, true},      // root's, closed to others
      {{true, 1001, 0700}, false, false},  // another user's
      {{true, 1001, 0777}, false, false},
      {{false, me, 0700}, false, false},  // a link or a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.facts.directory << " " << c.facts.owner << " 0" << std::oct << c.facts.mode);
    EXPECT_EQ(host::journalFolderRefusal(c.facts, me).empty(), c.journalFolder);
    EXPECT_EQ(host::stateFolderRefusal(c.facts, me).empty(), c.stateFolder);
  }
  EXPECT_EQ(host::journalFolderRefusal({true, me, 0755}, me),
            "its mode is 0755, not 0700 (chmod 700 makes it Malvix's)");
  EXPECT_EQ(host::stateFolderRefusal({true, 1001, 0777}, me),
            "it belongs to another user (user id 1001)");
  EXPECT_EQ(host::stateFolderRefusal({true, me, 0777}, me), "others can write into it (mode 0777)");
}

// A journal's recording against the buffer the program will have: 640 KB
// holds 467,105 bytes of buffer for a large input, 500 KB 323,745.
TEST(JournalPolicy, WhetherARecoveryFits) {
  using host::MachineRoom;
  using host::RecoveryFit;
  const MachineRoom at500{500, 323745, 630591};
  struct Case {
    uint64_t length;
    MachineRoom room;
    RecoveryFit fit;
  };
  const Case cases[] = {
      {420394, {640, 467105, 630591}, {true, 0}},
      {323745, at500, {true, 0}},
      {323746, at500, {false, 501}},
      {420394, at500, {false, 595}},  // 96,649 bytes more: 95 KB and a part of one
      {467105, at500, {false, 640}},
      {467106, at500, {false, 0}},  // more than the largest machine holds
      {1048576, at500, {false, 0}},
      // Half again the input's length bounds it in any memory.
      {1501, {640, 467105, 1500}, {false, 0}},
      {1500, {640, 467105, 1500}, {true, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::recoveryFit(c.length, c.room), c.fit) << c.length << " in " << c.room.memoryKb;
  }
}

TEST(JournalPolicy, MarksAreKeptWithinTheRecording) {
  struct Case {
    std::array<int32_t, 6> marks;
    std::array<int32_t, 6> kept;
  };
  const Case cases[] = {
      {{0, 100, 1, 50, 0, 0}, {0, 100, 1, 50, 0, 0}},
      {{-5, 101, INT32_MIN, INT32_MAX, 100, -1}, {0, 100, 0, 100, 100, 0}},
  };
  for (const Case& c : cases) {
    const pc::EditorState s = host::withMarksInRange(stateOf(std::vector<uint8_t>(100), c.marks));
    EXPECT_EQ(s.marks, c.kept);
    EXPECT_EQ(s.length(), 100);
  }
  EXPECT_EQ(host::withMarksInRange(stateOf({}, {3, -3, 0, 0, 0, 9})).marks,
            (std::array<int32_t, 6>{}));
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
    for (const bool part : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (part ? ", a part" : ""));
      {
        host::JournalWriter writer(folder_, "w.mvj", j.input, std::chrono::hours(1));
        writer.partOfInput(part);
        writer.told(j.state, c.unsaved);
        writer.ending(c.end);
      }
      const auto back = host::readJournal(folder_ + "/w.mvj");
      EXPECT_EQ(back.has_value(), c.stays);
      Journal written = j;
      written.part = part;
      if (back) expectSame(*back, written);
    }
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

// What is not a regular file of the user's in the folder is left out
// unopened: a FIFO (whose open would wait for a writer for ever), a
// symbolic link to a journal, a folder.
TEST_F(JournalFiles, OnlyRegularFilesOfTheUsersAreRead) {
  std::string error;
  ASSERT_TRUE(host::makeJournalFolder(folder_, error)) << error;
  const std::vector<uint8_t> bytes = host::encodeJournal(sample());
  ASSERT_TRUE(host::writeJournalFile(scratch_, "elsewhere.mvj", bytes, error)) << error;
  ASSERT_TRUE(host::writeJournalFile(folder_, "a.mvj", bytes, error)) << error;
  ASSERT_EQ(::mkfifo((folder_ + "/fifo.mvj").c_str(), 0600), 0);
  std::filesystem::create_symlink(scratch_ + "/elsewhere.mvj", folder_ + "/link.mvj");
  std::filesystem::create_directory(folder_ + "/dir.mvj");
  const std::vector<host::FoundJournal> found = host::findJournals(folder_);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].name, "a.mvj");
  EXPECT_EQ(found[0].recordingBytes, 5U);
  EXPECT_FALSE(host::readJournal(folder_ + "/fifo.mvj"));
  EXPECT_FALSE(host::readJournal(folder_ + "/link.mvj"));
  EXPECT_TRUE(host::readJournal(scratch_ + "/elsewhere.mvj"));
  EXPECT_EQ(host::openOwnRegularFile(folder_ + "/fifo.mvj", O_RDONLY), -1);
  EXPECT_EQ(host::regularFilesIn(folder_), std::vector<std::string>{"a.mvj"});
}

// A journal folder, or the folder above it, that another user owns or that
// others can write into is refused, and so is one the user cannot list.
TEST_F(JournalFiles, FoldersNotTheUsersAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make another user's folder";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string above = scratch_ + "/state";
  std::string error;
  struct Case {
    const char* what;
    unsigned aboveMode;
    uid_t aboveOwner;
    unsigned mode;
    uid_t owner;
    const char* why;  // in the error
  };
  const Case cases[] = {
      {"ours", 0755, 0, 0700, 0, nullptr},
      {"another's, open to all", 0777, nobody->pw_uid, 0700, 0, "another user"},
      {"others write above", 0777, 0, 0700, 0, "others can write"},
      {"the journal folder another's", 0755, 0, 0700, nobody->pw_uid, "another user"},
      {"mode 300", 0755, 0, 0300, 0, "0300"},
      {"mode 755", 0755, 0, 0755, 0, "0755"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(above);
    ASSERT_TRUE(host::makeJournalFolder(folder_, error)) << error;
    ASSERT_EQ(::chmod(above.c_str(), c.aboveMode), 0);
    ASSERT_EQ(::chown(above.c_str(), c.aboveOwner, 0), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(folder_.c_str(), c.owner, 0), 0);
    error.clear();
    EXPECT_EQ(host::checkJournalFolder(folder_, error), c.why == nullptr);
    EXPECT_EQ(host::makeJournalFolder(folder_, error), c.why == nullptr);
    if (c.why != nullptr) {
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
  }
  // A journal another user planted in the user's folder is not read.
  ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder_.c_str(), 0, 0), 0);
  ASSERT_TRUE(host::writeJournalFile(folder_, "planted.mvj", host::encodeJournal(sample()), error));
  ASSERT_EQ(::chown((folder_ + "/planted.mvj").c_str(), nobody->pw_uid, 0), 0);
  EXPECT_FALSE(host::readJournal(folder_ + "/planted.mvj"));
}

// The folder above the journal folder may be a link (a user's
// ~/.local/state on another disk); the journal folder itself may not.
TEST_F(JournalFiles, LinksToTheFolders) {
  std::string error;
  const std::string elsewhere = scratch_ + "/elsewhere";
  std::filesystem::create_directory(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, scratch_ + "/state");
  ASSERT_TRUE(host::makeJournalFolder(folder_, error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(elsewhere + "/malvix"));
  std::filesystem::rename(elsewhere + "/malvix", elsewhere + "/real");
  std::filesystem::create_directory_symlink(elsewhere + "/real", elsewhere + "/malvix");
  EXPECT_FALSE(host::checkJournalFolder(folder_, error));
  EXPECT_EQ(error, folder_ + ": it is not a directory");
}

// Temporary files a killed run left: a whole one newer than its journal
// takes the journal's place, an older or cut one goes; another journal's
// are left alone.
TEST_F(JournalFiles, TemporariesLeftBehindAreSettled) {
  std::string error;
  ASSERT_TRUE(host::makeJournalFolder(folder_, error));
  Journal older = sample();
  Journal newer = sample();
  newer.state = stateOf({9, 9, 9}, {0, 3, 0, 0, 0, 0});
  const auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes, int age) {
    std::ofstream(folder_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(age);
    std::filesystem::last_write_time(folder_ + "/" + name, when);
  };
  std::vector<uint8_t> cut = host::encodeJournal(newer);
  cut.resize(cut.size() / 2);
  struct Case {
    const char* what;
    int journalAge;  // hours; -1: no journal
    int temporaryAge;
    bool temporaryWhole;
    bool newerAfter;  // the journal then holds `newer`
  };
  const Case cases[] = {
      {"whole and newer", 2, 1, true, true},
      {"whole, no journal", -1, 1, true, true},
      {"whole and older", 1, 2, true, false},
      {"cut short", 2, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(host::makeJournalFolder(folder_, error));
    if (c.journalAge >= 0) put("s.mvj", host::encodeJournal(older), c.journalAge);
    put(".s.mvj.Ab12Zq", c.temporaryWhole ? host::encodeJournal(newer) : cut, c.temporaryAge);
    put(".t.mvj.Ab12Zq", cut, 1);
    host::settleTemporaries(folder_, "s.mvj");
    const auto journal = host::readJournal(folder_ + "/s.mvj");
    if (c.newerAfter) {
      ASSERT_TRUE(journal);
      expectSame(*journal, newer);
    } else if (c.journalAge >= 0) {
      ASSERT_TRUE(journal);
      expectSame(*journal, older);
    }
    EXPECT_EQ(host::regularFilesIn(folder_),
              c.journalAge >= 0 || c.newerAfter
                  ? (std::vector<std::string>{".t.mvj.Ab12Zq", "s.mvj"})
                  : (std::vector<std::string>{".t.mvj.Ab12Zq"}));
  }
}

// The owner lock: flock's lock belongs to an open file, so a second open in
// this same process is a second run as far as the lock can tell.
TEST_F(JournalFiles, AJournalHasOneLiveOwner) {
  std::string error;
  ASSERT_TRUE(host::makeJournalFolder(folder_, error));
  const host::JournalOwner first{111, "h", "u", 1};
  const host::JournalOwner second{222, "h", "u", 2};
  host::OwnAttempt a = host::ownJournal(folder_, "s.mvj", first);
  ASSERT_TRUE(a.lock) << a.error;
  // The second run finds the first alive, and who it is.
  host::OwnAttempt b = host::ownJournal(folder_, "s.mvj", second);
  EXPECT_FALSE(b.lock);
  ASSERT_TRUE(b.liveOwner);
  EXPECT_EQ(*b.liveOwner, first);
  host::OwnerNow now = host::ownerNow(folder_, "s.mvj");
  EXPECT_TRUE(now.running);
  EXPECT_EQ(now.owner, first);
  // Another journal's lock is the second's for the taking.
  host::OwnAttempt c = host::ownJournal(folder_, "s-2.mvj", second);
  EXPECT_TRUE(c.lock);
  // The first ends: its owner file goes, and the journal is anyone's.
  a.lock->release();
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/s.mvj.owner"));
  EXPECT_FALSE(host::ownerNow(folder_, "s.mvj").owner);
  host::OwnAttempt d = host::ownJournal(folder_, "s.mvj", second);
  ASSERT_TRUE(d.lock);
  EXPECT_EQ(host::ownerNow(folder_, "s.mvj").owner, second);
}

// Each writer removes only its own journal, on a save or a Discard, and
// lets its owner lock go at its end.
TEST_F(JournalFiles, TwoWritersKeepToTheirOwnJournals) {
  std::string error;
  ASSERT_TRUE(host::makeJournalFolder(folder_, error));
  const Journal j = sample();
  struct Case {
    const char* what;
    bool firstUnsaved;
    host::RunEnd firstEnd;
  };
  const Case cases[] = {
      {"the first saves", false, host::RunEnd::kClean},
      {"the first discards", true, host::RunEnd::kDiscarded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto second = std::make_unique<host::JournalWriter>(
        folder_, "s-2.mvj", j.input, std::chrono::milliseconds(0),
        std::shared_ptr<host::JournalLock>(
            host::ownJournal(folder_, "s-2.mvj", host::thisRun()).lock));
    second->told(j.state, true);
    {
      std::shared_ptr<host::JournalLock> lock(
          host::ownJournal(folder_, "s.mvj", host::thisRun()).lock);
      ASSERT_TRUE(lock);
      host::JournalWriter first(folder_, "s.mvj", j.input, std::chrono::hours(1), lock);
      first.told(j.state, true);
      first.told(j.state, c.firstUnsaved);
      first.ending(c.firstEnd);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/s.mvj"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/s.mvj.owner"));
    EXPECT_TRUE(host::ownerNow(folder_, "s-2.mvj").running);
    second.reset();  // a clean end with unsaved edits: kept, its owner gone
    const auto kept = host::readJournal(folder_ + "/s-2.mvj");
    ASSERT_TRUE(kept);
    expectSame(*kept, j);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/s-2.mvj.owner"));
    ASSERT_TRUE(host::removeJournalFile(folder_, "s-2.mvj", error));
  }
}

// A writer that cannot write says why, until a write succeeds.
TEST_F(JournalFiles, AWriterTellsWhyItCannotWrite) {
  // A file where the folder should be stops even root.
  std::filesystem::create_directories(scratch_ + "/state");
  std::ofstream(folder_) << "a file, not a folder";
  const Journal j = sample();
  host::JournalWriter writer(folder_, "w.mvj", j.input, std::chrono::milliseconds(0));
  EXPECT_EQ(writer.trouble(), "");
  writer.told(j.state, true);
  // The writer's thread writes at once (interval 0): wait for its word.
  for (int i = 0; i < 2000 && writer.trouble().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_NE(writer.trouble().find("not a directory"), std::string::npos) << writer.trouble();
}

// An input is known by a bounded read: a huge sparse file's identity is its
// size, its first bytes, its time and its inode.
TEST_F(JournalFiles, AHugeInputIsKnownByItsHead) {
  const std::string path = scratch_ + "/huge.voi";
  { std::ofstream(path, std::ios::binary) << "foobar"; }
  std::filesystem::resize_file(path, uint64_t{8} << 30);
  std::vector<uint8_t> head(host::kIdentityHead, 0);
  std::copy_n("foobar", 6, head.begin());
  std::string error;
  const auto input = host::identifyInput(path, error);
  ASSERT_TRUE(input) << error;
  EXPECT_EQ(input->size, uint64_t{8} << 30);
  EXPECT_EQ(input->hash, host::fnv1a64(head));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(input->inode, st.st_ino);
  EXPECT_EQ(input->modified, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec);
  // Touched, or another file put in its place: not the same input.
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
  EXPECT_NE(host::identifyInput(path, error), input);
}

}  // namespace
