// The session in the window, on the headless machine with an interface
// that records what it is told: the state told on the program's thread (a
// recording cut to fit the memory is reported once, with the file's
// length and the length loaded; a whole one says nothing); keys, the
// mouse, the wheel and closing driving the editor, its saves, undo and
// the question before edits are lost.
#include "host/session/session.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/app/control_places.hpp"
#include "host/headless/headless.hpp"
#include "malvix/frame/frame.hpp"
#include "testing/temp_dir.hpp"

namespace {

using host::InputEvent;
using host::KeyName;
using host::KeyPress;
using testing_support::TempDir;

// Records what the session tells the person; answers each box with
// buttons by the next of `answers` (the first button when none is left).
class RecordingInterface : public host::UserInterface {
 public:
  host::BoxAnswer show(const host::Box& box) override {
    boxes.push_back(box);
    host::BoxAnswer answer{host::BoxEnd::kAnswered, 0, ""};
    if (!box.buttons.empty() && !answers.empty()) {
      answer.button = answers.front();
      answers.pop_front();
    }
    return answer;
  }
  void setTitle(const std::string& title) override { titles.push_back(title); }
  void toggleFullScreen() override { ++fullScreens; }
  bool givesUpWaiting() override { return true; }
  // The chooser: each request kept, answered by the next of `chosen`.
  bool askFile(const host::chooser::ChooserRequest& request) override {
    requests.push_back(request);
    return true;
  }
  std::optional<host::chooser::ChooserAnswer> fileChosen() override {
    if (chosen.empty()) return std::nullopt;
    host::chooser::ChooserAnswer answer = chosen.front();
    chosen.pop_front();
    return answer;
  }

  std::vector<host::chooser::ChooserRequest> requests;
  std::deque<host::chooser::ChooserAnswer> chosen;
  std::vector<host::Box> boxes;
  std::vector<std::string> titles;
  int fullScreens = 0;
  std::deque<std::size_t> answers;
};

// Runs the program on ZAR.VOI of `bytes` bytes in `memoryKb` KiB, the whole
// file as `whole` says, until the editor waits for the mouse; returns what
// the keeper wrote on standard error.
std::string loadAndListen(uint32_t bytes, int memoryKb, const host::WholeFile& whole = {}) {
  TempDir dir;
  dir.write("ZAR.VOI", TempDir::pattern(bytes));
  pc::MachineConfig config;
  config.driveC = dir.str();
  config.memoryKb = memoryKb;
  host::Headless pc(config);
  host::StartFacts facts;
  facts.whole = whole;
  RecordingInterface ui;
  host::Session keeper(pc.port(), ui, {}, facts, malvix::kClosingLastLine + 1, {});
  pc.port().setStateKeeper(&keeper);
  testing::internal::CaptureStderr();
  malvix::Reset_Program();
  pc.start([] { malvix::main(); });
  EXPECT_TRUE(pc.waitForKeyWait());
  pc.key(13);
  EXPECT_TRUE(pc.machine().input().waitForPointerWait(std::chrono::seconds(10)));
  pc.port().setStateKeeper(nullptr);
  return testing::internal::GetCapturedStderr();
}

TEST(Session, ARecordingCutToFitTheMemoryIsReportedOnceWithBothLengths) {
  // 200 KiB: some 16,600 bytes free beyond the editor's reserve, nine
  // tenths of which hold the recording.
  const std::string cut = loadAndListen(100000, 200);
  EXPECT_EQ(cut,
            "malvix: ZAR.VOI is 100000 bytes (0:48.274); the memory holds only its first "
            "14890 bytes (0:07.188), which are what is edited and saved\n");
  EXPECT_EQ(loadAndListen(5000, 640), "");
}

// A stream or an audio file is presented as only the part the memory can
// hold: the line gives the whole file's length as the start told it, not
// the length presented.
TEST(Session, TheCutLineGivesTheWholeFilesLengthNotThePresentedOnes) {
  struct Case {
    uint32_t presented;
    int memoryKb;
    host::WholeFile whole;
    std::string line;
  };
  const Case cases[] = {
      {100000,
       200,
       {"standard input", 3000000, "", 0},
       "malvix: standard input is 3000000 bytes (24:08.228); the memory holds only its first "
       "14890 bytes (0:07.188), which are what is edited and saved\n"},
      // All that was presented is loaded, and yet it is a part.
      {5000,
       640,
       {"talk.wav", 800000, "WAV audio", 386200},
       "malvix: talk.wav is WAV audio of 6:26.200, 800000 bytes of voice; the memory holds only "
       "its first 5000 bytes (0:02.414), which are what is edited and saved\n"},
      {5000, 640, {"take.voi", 5000, "", 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.whole.name);
    EXPECT_EQ(loadAndListen(c.presented, c.memoryKb, c.whole), c.line);
  }
}

// Whether `done` comes true within ten seconds, looked at every 2 ms: the
// program runs on its own thread.
template <typename Done>
bool waitFor(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

KeyPress named(KeyName name, host::Modifiers mods = {}, int function = 0) {
  KeyPress k;
  k.name = name;
  k.function = function;
  k.mods = mods;
  k.physical = static_cast<int>(name) * 100 + function;
  return k;
}

KeyPress character(char c, host::Modifiers mods = {}) {
  KeyPress k = named(KeyName::kCharacter, mods);
  k.character = c;
  k.physical = static_cast<unsigned char>(c);
  k.textFollows = true;
  return k;
}

constexpr host::Modifiers kCtrl{true, false, false};
constexpr host::Modifiers kShift{false, true, false};
constexpr host::Modifiers kAlt{false, false, true};
constexpr host::Modifiers kCtrlShift{true, true, false};

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> noise(std::size_t n) {
  std::vector<uint8_t> bytes(n);
  uint32_t seed = 99;
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// The program on ZAR.VOI (20,000 bytes of noise) in a folder of its own,
// its session told the state, driven to the editor through the session
// (Return at the title screen).
class EditorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("ZAR.VOI", recording_);
    settings_.input = (dir_.path() / "ZAR.VOI").string();
    pc::MachineConfig config;
    config.driveC = dir_.str();
    pc_ = std::make_unique<host::Headless>(config);
    session_ =
        std::make_unique<host::Session>(pc_->port(), ui_, settings_, host::StartFacts{},
                                        malvix::kClosingLastLine + 1, host::programControlPlaces());
    pc_->port().setStateKeeper(session_.get());
    malvix::Reset_Program();
    pc_->start([] { malvix::main(); });
    ASSERT_TRUE(pc_->waitForKeyWait());
    session_->handle(named(KeyName::kReturn));
    ASSERT_TRUE(waitFor([this] { return session_->editing(); }));
  }
  void TearDown() override {
    if (pc_->running()) pc_->terminate();
    pc_->waitExit();
    pc_->port().setStateKeeper(nullptr);
  }

  // A click with the left button at (x, y), as the window hands it on.
  void click(int x, int y) {
    session_->handle(host::PointerMoved{x, y});
    session_->handle(host::ButtonChanged{1, true, true, x, y});
    session_->handle(host::ButtonChanged{1, false, true, x, y});
  }

  TempDir dir_;
  const std::vector<uint8_t> recording_ = noise(20000);
  host::Settings settings_;
  RecordingInterface ui_;
  std::unique_ptr<host::Headless> pc_;
  std::unique_ptr<host::Session> session_;
};

TEST_F(EditorSession, SavesUndoesAndAsksBeforeClosingAsTheKeysAndTheCloseSay) {
  session_->turn({});
  EXPECT_EQ(ui_.titles.back(), "ZAR.VOI \u2013 Malvix");
  // Block (1) from byte 225 to 450: pick, give to 1 Begin; pick, give to
  // End; then Erase.
  for (const auto& [x, y] : {std::pair{150, 200}, {380, 290}, {300, 200}, {380, 320}}) click(x, y);
  ASSERT_TRUE(waitFor([this] { return session_->history().levels() == 3; }));
  click(220, 30);
  ASSERT_TRUE(waitFor([this] { return session_->history().unsaved(); }));
  const std::vector<uint8_t> erased = *session_->history().current()->recording;
  ASSERT_NE(erased, recording_);
  session_->turn({});
  EXPECT_EQ(ui_.titles.back(), "*ZAR.VOI \u2013 Malvix");

  // Ctrl+S: the copy beside the input, no box, the title without "*" and
  // with the copy's whole path for six seconds from the next turn.
  const std::filesystem::path edited = dir_.path() / "ZAR-edited.VOI";
  session_->handle(character('s', kCtrl));
  EXPECT_EQ(fileBytes(edited), erased);
  EXPECT_FALSE(session_->history().unsaved());
  const std::string savedTitle = "ZAR.VOI \u2013 saved as " + edited.string() + " \u2013 Malvix";
  EXPECT_EQ(ui_.titles.back(), savedTitle);
  EXPECT_TRUE(ui_.boxes.empty());
  const host::NoticeClock::time_point t0 = host::NoticeClock::now();
  session_->turn({0, t0});
  session_->turn({0, t0 + std::chrono::milliseconds(5999)});
  EXPECT_EQ(ui_.titles.back(), savedTitle);
  session_->turn({0, t0 + std::chrono::seconds(6)});
  EXPECT_EQ(ui_.titles.back(), "ZAR.VOI \u2013 Malvix");

  // Ctrl+Z: the recording as loaded, which is not what was saved; the
  // title says what was undone.
  session_->handle(character('z', kCtrl));
  ASSERT_TRUE(waitFor([this] { return *session_->history().current()->recording == recording_; }));
  EXPECT_TRUE(session_->history().unsaved());
  session_->turn({0, t0 + std::chrono::seconds(7)});
  EXPECT_EQ(ui_.titles.back(), "*ZAR.VOI \u2013 Undid Erase \u2013 Malvix");
  // Ctrl+Y brings it again, and F says whether the view follows.
  session_->handle(character('y', kCtrl));
  EXPECT_EQ(ui_.titles.back(), "*ZAR.VOI \u2013 Redid Erase \u2013 Malvix");
  session_->handle(character('f'));
  EXPECT_EQ(ui_.titles.back(), "*ZAR.VOI \u2013 follow on \u2013 Malvix");
  session_->handle(character('f'));
  EXPECT_EQ(ui_.titles.back(), "*ZAR.VOI \u2013 follow off \u2013 Malvix");
  session_->handle(character('z', kCtrl));
  ASSERT_TRUE(waitFor([this] { return *session_->history().current()->recording == recording_; }));

  // Closing asks; Cancel keeps the program running, Save saves and ends it.
  ui_.answers = {2};
  session_->handle(host::CloseAsked{});
  ASSERT_EQ(ui_.boxes.size(), 1u);
  const host::Box& question = ui_.boxes[0];
  EXPECT_EQ(question.kind, host::BoxKind::kWarning);
  EXPECT_EQ(question.title, "Malvix: unsaved edits");
  EXPECT_EQ(question.text,
            "The recording has edits that are not saved.\nSave them as " + edited.string() + "?");
  ASSERT_EQ(question.buttons.size(), 3u);
  EXPECT_EQ(question.buttons[0].label, "Save");
  EXPECT_TRUE(question.buttons[0].returnKey);
  EXPECT_EQ(question.buttons[1].label, "Discard");
  EXPECT_EQ(question.buttons[2].label, "Cancel");
  EXPECT_TRUE(question.buttons[2].escapeKey);
  EXPECT_TRUE(pc_->running());
  EXPECT_EQ(fileBytes(edited), erased);

  ui_.answers = {0};
  session_->handle(host::CloseAsked{});
  EXPECT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(fileBytes(edited), recording_);
  EXPECT_FALSE(session_->history().unsaved());
  EXPECT_EQ(pc_->waitExit(), 0);
}

// Ctrl+Shift+S asks the chooser for a name where Ctrl+S would save, and
// takes its answer as -o's name: refused as -o refuses it, else saved
// there by extension, and Ctrl+S goes on saving there.
TEST_F(EditorSession, SaveAsTakesTheChoosersNameAsTheUsersOwn) {
  using Kind = host::chooser::ChooserAnswer::Kind;
  for (const auto& [x, y] : {std::pair{150, 200}, {380, 290}, {300, 200}, {380, 320}}) click(x, y);
  ASSERT_TRUE(waitFor([this] { return session_->history().levels() == 3; }));
  click(220, 30);
  ASSERT_TRUE(waitFor([this] { return session_->history().unsaved(); }));
  const std::vector<uint8_t> erased = *session_->history().current()->recording;
  const std::string folder = dir_.path().string();
  const std::string chosen = folder + "/take two.voi";
  const std::string wav = folder + "/take.wav";
  struct Case {
    const char* what;
    host::chooser::ChooserAnswer answer;
    std::string boxTitle;  // of the one box shown, or none
    const char* written;   // the file that now holds the erased recording
  };
  const Case cases[] = {
      {"cancelled", {Kind::kCancelled, "", ""}, "", nullptr},
      {"no chooser",
       {Kind::kUnavailable, "", "malvix: no file chooser here"},
       "Malvix: no file chooser",
       nullptr},
      {"the file edited", {Kind::kChosen, settings_.input, ""}, "Malvix: not saved", nullptr},
      {"an extension not written",
       {Kind::kChosen, folder + "/x.mp3", ""},
       "Malvix: not saved",
       nullptr},
      {"a folder", {Kind::kChosen, folder, ""}, "Malvix: not saved", nullptr},
      {"a new name", {Kind::kChosen, chosen, ""}, "", "take two.voi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.boxes.clear();
    const std::size_t asked = ui_.requests.size();
    session_->handle(character('s', kCtrlShift));
    ASSERT_EQ(ui_.requests.size(), asked + 1);
    ui_.chosen.push_back(c.answer);
    session_->turn({});
    ASSERT_EQ(ui_.boxes.size(), c.boxTitle.empty() ? 0u : 1u);
    if (!c.boxTitle.empty()) {
      EXPECT_EQ(ui_.boxes[0].title, c.boxTitle);
    }
    EXPECT_EQ(session_->history().unsaved(), c.written == nullptr);
  }
  // The first request proposed the default copy's name beside the input.
  EXPECT_EQ(ui_.requests[0].mode, host::chooser::ChooserMode::kSave);
  EXPECT_EQ(ui_.requests[0].folder, folder);
  EXPECT_EQ(ui_.requests[0].name, "ZAR-edited.VOI");
  EXPECT_EQ(fileBytes(chosen), erased);
  EXPECT_EQ(fileBytes(settings_.input), recording_);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "ZAR-edited.VOI"));
  EXPECT_EQ(ui_.titles.back(), "ZAR.VOI – saved as " + chosen + " – Malvix");
  // The next request proposes the name chosen; a WAV name writes a WAV.
  session_->handle(character('s', kCtrlShift));
  EXPECT_EQ(ui_.requests.back().name, "take two.voi");
  ui_.chosen.push_back({Kind::kChosen, wav, ""});
  session_->turn({});
  const std::vector<uint8_t> wavBytes = fileBytes(wav);
  ASSERT_GE(wavBytes.size(), 12u);
  EXPECT_EQ(std::string(wavBytes.begin(), wavBytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wavBytes.begin() + 8, wavBytes.begin() + 12), "WAVE");
  // Ctrl+S after Ctrl+Z saves to the last name chosen.
  session_->handle(character('z', kCtrl));
  ASSERT_TRUE(waitFor([this] { return session_->history().unsaved(); }));
  std::filesystem::remove(wav);
  session_->handle(character('s', kCtrl));
  EXPECT_TRUE(std::filesystem::exists(wav));
  EXPECT_FALSE(session_->history().unsaved());
  EXPECT_EQ(ui_.titles.back(), "ZAR.VOI \u2013 saved as " + wav + " \u2013 Malvix");
}

// Ctrl+O asks the chooser for a recording in the input's folder; a file
// chosen, or dropped on the window, ends the program for it after the
// question closing asks, which Cancel answers by staying.
TEST_F(EditorSession, OpenEndsTheRunForTheFileAfterTheQuestion) {
  using Kind = host::chooser::ChooserAnswer::Kind;
  const std::string other = dir_.path().string() + "/other.voi";
  dir_.write("other.voi", recording_);
  session_->handle(character('o', kCtrl));
  ASSERT_EQ(ui_.requests.size(), 1u);
  EXPECT_EQ(ui_.requests[0].mode, host::chooser::ChooserMode::kOpen);
  EXPECT_EQ(ui_.requests[0].folder, dir_.path().string());
  EXPECT_EQ(ui_.requests[0].title, "Open a recording");
  ui_.chosen.push_back({Kind::kCancelled, "", ""});
  session_->turn({});
  EXPECT_FALSE(session_->fileToOpen().has_value());

  // What cannot be read is said before anything is asked, and the run
  // goes on.
  for (const std::string& unreadable : {dir_.path().string() + "/none.voi", dir_.path().string()}) {
    SCOPED_TRACE(unreadable);
    ui_.boxes.clear();
    session_->handle(host::FileDropped{unreadable});
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].title, "Malvix: cannot open");
    EXPECT_FALSE(session_->fileToOpen().has_value());
    EXPECT_TRUE(pc_->running());
  }
  ui_.boxes.clear();

  // An edit: the chooser's file asks first; Cancel stays.
  for (const auto& [x, y] : {std::pair{150, 200}, {380, 290}, {300, 200}, {380, 320}}) click(x, y);
  ASSERT_TRUE(waitFor([this] { return session_->history().levels() == 3; }));
  click(220, 30);
  ASSERT_TRUE(waitFor([this] { return session_->history().unsaved(); }));
  session_->handle(character('o', kCtrl));
  ui_.chosen.push_back({Kind::kChosen, other, ""});
  ui_.answers = {2};
  session_->turn({});
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].title, "Malvix: unsaved edits");
  EXPECT_FALSE(session_->fileToOpen().has_value());
  EXPECT_TRUE(pc_->running());

  // A file dropped asks too; Discard ends the run for it, writing nothing.
  ui_.answers = {1};
  session_->handle(host::FileDropped{other});
  EXPECT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(session_->fileToOpen(), std::optional<std::string>(other));
  EXPECT_EQ(pc_->waitExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "ZAR-edited.VOI"));
}

TEST_F(EditorSession, TheWindowsOwnKeysAreTakenOnceAndOnlyWithoutCtrlOrAlt) {
  struct Case {
    const char* name;
    std::vector<KeyPress> keys;
    std::vector<std::string> boxes;  // the titles of the boxes shown
    int fullScreens;
    bool followSwitched;
  };
  KeyPress repeatedF1 = named(KeyName::kFunction, {}, 1);
  repeatedF1.repeat = true;
  const Case cases[] = {
      {"F1", {named(KeyName::kFunction, {}, 1)}, {"Malvix: keys"}, 0, false},
      {"?", {character('?')}, {"Malvix: keys"}, 0, false},
      {"Shift+/", {character('/', kShift)}, {"Malvix: keys"}, 0, false},
      {"/", {character('/')}, {}, 0, false},
      {"F1 held", {repeatedF1}, {}, 0, false},
      {"Ctrl+F1", {named(KeyName::kFunction, kCtrl, 1)}, {}, 0, false},
      {"Alt+Enter", {named(KeyName::kReturn, kAlt)}, {}, 1, false},
      {"F", {character('f')}, {}, 0, true},
      {"F twice", {character('f'), character('f')}, {}, 0, false},
      {"Ctrl+F", {character('f', kCtrl)}, {}, 0, false},
      {"Alt+F", {character('f', kAlt)}, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.boxes.clear();
    ui_.fullScreens = 0;
    const bool following = session_->following();
    for (const KeyPress& k : c.keys) session_->handle(k);
    std::vector<std::string> titles;
    for (const host::Box& b : ui_.boxes) titles.push_back(b.title);
    EXPECT_EQ(titles, c.boxes);
    EXPECT_EQ(ui_.fullScreens, c.fullScreens);
    EXPECT_EQ(session_->following() != following, c.followSwitched);
  }
}

// At the closing screen our lines name this run's last save by its whole
// path, and say so when edits followed it: an Erase saved, then perhaps a
// Delete, then the title box quits to the closing screen.
// The parameter: whether an edit follows the save.
class ClosingAfterSave : public EditorSession, public ::testing::WithParamInterface<bool> {};

TEST_P(ClosingAfterSave, TheClosingScreenNamesTheLastSave) {
  const std::string edited = (dir_.path() / "ZAR-edited.VOI").string();
  for (const auto& [x, y] : {std::pair{150, 200}, {380, 290}, {300, 200}, {380, 320}}) click(x, y);
  ASSERT_TRUE(waitFor([this] { return session_->history().levels() == 3; }));
  click(220, 30);
  ASSERT_TRUE(waitFor([this] { return session_->history().unsaved(); }));
  session_->handle(character('s', kCtrl));
  ASSERT_FALSE(session_->history().unsaved());
  // Our lines are the text rows (from 1) below the program's last.
  const int row = malvix::kClosingLastLine + 2;
  if (GetParam()) {
    click(277, 30);  // Delete
    ASSERT_TRUE(waitFor([this] { return session_->history().unsaved(); }));
  }
  click(10, 10);
  ASSERT_TRUE(waitFor([&] {
    session_->turn({});
    return !session_->editing() && !pc_->textRow(row).empty();
  }));
  if (GetParam()) {
    // The path shortened in its middle, so that the line fits 80 columns.
    const std::string line = pc_->textRow(row);
    EXPECT_EQ(line, "Your edits were saved as " + host::shortenedMiddle(edited, 27) +
                        "; later edits are not saved:");
    EXPECT_EQ(line.size(), edited.size() > 27 ? 80u : 53u + edited.size());
    EXPECT_EQ(pc_->textRow(row + 1),
              "a key asks first, Ctrl+D drops them, Ctrl+S saves them there.");
  } else {
    EXPECT_EQ(pc_->textRow(row), "Your edits were saved as " + edited + ".");
    EXPECT_EQ(pc_->textRow(row + 1), "");
  }
}
INSTANTIATE_TEST_SUITE_P(EditAfterSave, ClosingAfterSave, ::testing::Bool());

// The wheel clicks the scroll arrows, with Ctrl the zoom, once the turn
// hands the clicks on.
TEST_F(EditorSession, ATurnReadsThePlayerOnceForTheViewAndThePlayCursor) {
  struct Case {
    const char* what;
    std::optional<int64_t> next;  // the player's next sample; none: not playing
    uint64_t behindClocks;
    std::optional<int64_t> heard;
  };
  const Case cases[] = {
      {"the sound on time", 8125, 0, 8125},
      {"the sound 100 samples behind", 8125, 100 * 72, 8025},
      {"a part of a sample's clocks counts none", 8125, 71, 8125},
      {"not playing", std::nullopt, 100 * 72, std::nullopt},
  };
  std::atomic<int> reads = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc_->port().setPlayerProbe(
        [&reads, next = c.next] {
          ++reads;
          return next;
        },
        {640, 101, 249});
    reads = 0;
    session_->turn(host::TurnNow{c.behindClocks, {}});
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(session_->heard(), c.heard);
    // Asked again, the session answers from the turn's read.
    EXPECT_EQ(session_->heard(), c.heard);
    EXPECT_EQ(reads, 1);
  }
  pc_->port().setPlayerProbe(nullptr, {});
}

TEST_F(EditorSession, TheWheelMovesAndZoomsTheViewThroughTheControls) {
  struct Case {
    const char* name;
    host::WheelTurned wheel;
    bool (*moved)(const pc::StatePort::View& before, const pc::StatePort::View& after);
  };
  const Case cases[] = {
      {"forward", {1, false}, [](const auto& b, const auto& a) { return a.first > b.first; }},
      {"back", {-1, false}, [](const auto& b, const auto& a) { return a.first < b.first; }},
      {"Ctrl, back: Zoom In",
       {-1, true},
       [](const auto& b, const auto& a) { return a.width < b.width; }},
      {"Ctrl, forward: Zoom Out",
       {1, true},
       [](const auto& b, const auto& a) { return a.width > b.width; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pc::StatePort::View before = pc_->port().editorView();
    session_->handle(c.wheel);
    session_->turn({});
    EXPECT_TRUE(waitFor([&] { return c.moved(before, pc_->port().editorView()); }));
    // The clicks all taken before the next notch.
    EXPECT_TRUE(waitFor([this] { return pc_->port().pointerEventsWaiting() == 0; }));
  }
}

}  // namespace
