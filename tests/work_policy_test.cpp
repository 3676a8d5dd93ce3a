// The work keeper's policy, as tables: where copies go and which names are
// free, the window's title, which keys are the keeper's and what they ask,
// what each answer to the question on closing (or before the closing
// screen's last key) does, what a termination signal does, and the lines on
// the program's closing screen.
#include "host/edit/work_policy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "host/edit/save_copy.hpp"

namespace {

using host::CloseAnswer;
using host::CloseStep;
using host::ClosingNote;
using host::LastKeyStep;

TEST(WorkPolicy, WhereCopiesGo) {
  struct Case {
    const char* input;
    const char* saveAs;
    bool part;
    const char* save;
    const char* recovery;
    bool usersSave;
  };
  const Case cases[] = {
      {"ZAR.VOI", "", false, "ZAR-edited.VOI", "ZAR-recovered.voi", false},
      {"dir/take", "", false, "dir/take-edited", "dir/take-recovered.voi", false},
      {"ZAR.VOI", "out.wav", false, "out.wav", "ZAR-recovered.voi", true},
      // The recovery copy is a voice file whatever the input was.
      {"me.wav", "", false, "me-edited.wav", "me-recovered.voi", false},
      {"d.x/take", "", false, "d.x/take-edited", "d.x/take-recovered.voi", false},
      // A part says so in every default name; the user's own name stands.
      {"long.voi", "", true, "long-part-edited.voi", "long-part-recovered.voi", false},
      {"long.voi", "out.voi", true, "out.voi", "long-part-recovered.voi", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + std::string(" / ") + c.saveAs);
    const host::SaveNames names = host::saveNames(c.input, c.saveAs, c.part);
    EXPECT_EQ(names.save, c.save);
    EXPECT_EQ(names.recovery, c.recovery);
    EXPECT_EQ(names.usersSave, c.usersSave);
  }
}

// A name is taken when it is in `existing` and not in `ours` (written by
// this run), as the keeper's predicate says of the folder.
host::NameTaken takenOf(std::set<std::string> existing, std::set<std::string> ours = {}) {
  return [existing = std::move(existing), ours = std::move(ours)](const std::string& name) {
    return existing.count(name) != 0 && ours.count(name) == 0;
  };
}

TEST(WorkPolicy, NoCopyIsWrittenOverAnEarlierOne) {
  struct Case {
    const char* what;
    const char* saveAs;
    std::set<std::string> existing;
    std::set<std::string> ours;
    std::optional<std::string> save;
    std::optional<std::string> recovery;
  };
  const Case cases[] = {
      {"nothing there", "", {}, {}, "ZAR-edited.VOI", "ZAR-recovered.voi"},
      {"an earlier run's copy",
       "",
       {"ZAR-edited.VOI", "ZAR-recovered.voi"},
       {},
       "ZAR-edited-2.VOI",
       "ZAR-recovered-2.voi"},
      {"two earlier ones",
       "",
       {"ZAR-edited.VOI", "ZAR-edited-2.VOI"},
       {},
       "ZAR-edited-3.VOI",
       "ZAR-recovered.voi"},
      {"a gap is used",
       "",
       {"ZAR-edited.VOI", "ZAR-edited-3.VOI"},
       {},
       "ZAR-edited-2.VOI",
       "ZAR-recovered.voi"},
      {"this run's own copy is written again",
       "",
       {"ZAR-edited.VOI"},
       {"ZAR-edited.VOI"},
       "ZAR-edited.VOI",
       "ZAR-recovered.voi"},
      {"this run's numbered copy is written again",
       "",
       {"ZAR-edited.VOI", "ZAR-edited-2.VOI"},
       {"ZAR-edited-2.VOI"},
       "ZAR-edited-2.VOI",
       "ZAR-recovered.voi"},
      {"the user's own name is the user's choice",
       "out.wav",
       {"out.wav"},
       {},
       "out.wav",
       "ZAR-recovered.voi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const host::SaveNames names = host::saveNames("ZAR.VOI", c.saveAs);
    EXPECT_EQ(host::saveTarget(names, takenOf(c.existing, c.ours)), c.save);
    EXPECT_EQ(host::recoveryTarget(names, takenOf(c.existing, c.ours)), c.recovery);
  }
}

TEST(WorkPolicy, FreeNamesAreNumberedBeforeTheExtensionAndRunOut) {
  struct Case {
    const char* wanted;
    int takenUpTo;  // the wanted name and its numbered ones up to this are taken (0: none)
    std::optional<std::string> free;
  };
  const Case cases[] = {
      {"a/take-edited", 0, "a/take-edited"},
      {"a/take-edited", 1, "a/take-edited-2"},
      {"a.d/take-edited", 2, "a.d/take-edited-3"},
      {"me-recovered.voi", 9, "me-recovered-10.voi"},
      {"x.voi", host::kMostNumberedNames - 1, "x-999.voi"},
      {"x.voi", host::kMostNumberedNames, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted + std::string(" ") + std::to_string(c.takenUpTo));
    std::set<std::string> existing;
    if (c.takenUpTo >= 1) existing.insert(c.wanted);
    for (int n = 2; n <= c.takenUpTo; ++n) {
      existing.insert(host::nameBeside(c.wanted, "-" + std::to_string(n)));
    }
    EXPECT_EQ(host::freeName(c.wanted, takenOf(existing)), c.free);
  }
}

// A name too long for a copy's mark is cut short, so that the copy can be
// made: its file name fits the folder's limit, the mark, number and
// extension kept.
TEST(WorkPolicy, ALongNameGetsAShortenedStemThatFits) {
  const std::string a246(246, 'a');  // with ".VOI": a name of 250 bytes
  const std::string a251(251, 'a');  // 255 bytes, the most there can be
  std::string accents;               // 125 two-byte characters: 250 bytes
  for (int i = 0; i < 125; ++i) accents += "\u00e9";
  struct Case {
    std::string input;
    bool part;
    std::size_t nameMax;
    int number;  // of the save's name
    std::string save;
    std::string recovery;
  };
  const Case cases[] = {
      {"dir/" + a246 + ".VOI", false, 255, 1, "dir/" + std::string(244, 'a') + "-edited.VOI",
       "dir/" + std::string(241, 'a') + "-recovered.voi"},
      {a251 + ".VOI", false, 255, 1, std::string(244, 'a') + "-edited.VOI",
       std::string(241, 'a') + "-recovered.voi"},
      {a251 + ".VOI", false, 255, 2, std::string(242, 'a') + "-edited-2.VOI",
       std::string(241, 'a') + "-recovered.voi"},
      {a251 + ".VOI", true, 255, 10, std::string(236, 'a') + "-part-edited-10.VOI",
       std::string(236, 'a') + "-part-recovered.voi"},
      // A name that fits is left whole.
      {std::string(240, 'a') + ".VOI", false, 255, 1, std::string(240, 'a') + "-edited.VOI",
       std::string(240, 'a') + "-recovered.voi"},
      // Cut between characters, never inside one: 241 bytes of room hold
      // 120 of them.
      {accents, false, 255, 1, accents.substr(0, 248) + "-edited",
       accents.substr(0, 240) + "-recovered.voi"},
      // A folder's smaller limit.
      // A folder's smaller limit; where the mark and extension alone leave
      // no room, the extension goes.
      {"take-of-today.voi", false, 14, 1, "tak-edited.voi", "take-recovered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20) + " " + std::to_string(c.nameMax));
    const host::SaveNames names = host::saveNames(c.input, "", c.part, c.nameMax);
    EXPECT_EQ(host::copyName(names.saveCopy, c.number, c.nameMax), c.save);
    EXPECT_EQ(names.recovery, c.recovery);
    for (const std::string& name : {c.save, c.recovery}) {
      EXPECT_LE(name.size() - (name.rfind('/') + 1), c.nameMax) << name;
    }
  }
  // The numbered names of a long one are all distinct and all fit.
  const host::SaveNames names = host::saveNames(a251 + ".VOI", "", false);
  std::set<std::string> seen;
  const auto taken = [&seen](const std::string& name) {
    seen.insert(name);
    return true;
  };
  EXPECT_EQ(host::freeName(names.saveCopy, names.nameMax, taken), std::nullopt);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(host::kMostNumberedNames));
  for (const std::string& name : seen) EXPECT_LE(name.size(), 255U) << name;
}

// What a default copy's name may be written over: only a regular file of
// the user's that this run wrote; a link put in its place, or another
// user's file, moves the save to the next numbered name.
TEST(WorkPolicy, OnlyThisRunsOwnFileIsWrittenOver) {
  struct Case {
    const char* what;
    host::NameState state;
    bool taken;
  };
  const Case cases[] = {
      {"nothing there", {false, false, false, false}, false},
      {"this run's copy", {true, true, true, true}, false},
      {"a link put where this run's copy was", {true, false, true, true}, true},
      {"another user's file where this run's copy was", {true, true, false, true}, true},
      {"an earlier run's copy", {true, true, true, false}, true},
      {"another user's link", {true, false, false, false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::nameTaken(c.state), c.taken);
  }
}

TEST(WorkPolicy, TheWindowsTitle) {
  struct Case {
    const char* input;
    bool unsaved;
    bool part;
    const char* savedAs;
    const char* title;
    const char* notice = "";
    const char* told = "";
  };
  const Case cases[] = {
      {"ZAR.VOI", false, false, "", "ZAR.VOI \u2013 Malvix"},
      {"ZAR.VOI", true, false, "", "*ZAR.VOI \u2013 Malvix"},
      {"takes/my take.voi", true, false, "", "*my take.voi \u2013 Malvix"},
      {"long.voi", false, true, "", "long.voi (part) \u2013 Malvix"},
      {"long.voi", true, true, "", "*long.voi (part) \u2013 Malvix"},
      {"ZAR.VOI", false, false, "ZAR-edited-2.VOI",
       "ZAR.VOI \u2013 saved as ZAR-edited-2.VOI \u2013 Malvix"},
      // An edit since the save: the save's name is no longer the news.
      {"ZAR.VOI", true, false, "ZAR-edited-2.VOI", "*ZAR.VOI \u2013 Malvix"},
      // Control characters are shown escaped.
      {"takes/a\nb.voi", true, false, "", "*a\\nb.voi \u2013 Malvix", ""},
      {"ZAR.VOI", false, false, "x\ry.voi", "ZAR.VOI \u2013 saved as x\\ry.voi \u2013 Malvix", ""},
      // The journal's notice comes before the program's name, whatever
      // else the title says.
      {"ZAR.VOI", true, true, "",
       "*ZAR.VOI (part) \u2013 also open in Malvix, process 7: edits there are kept there \u2013 "
       "Malvix",
       "also open in Malvix, process 7: edits there are kept there"},
      {"ZAR.VOI", false, false, "x.VOI",
       "ZAR.VOI \u2013 saved as x.VOI \u2013 unsaved edits not kept: full \u2013 Malvix",
       "unsaved edits not kept: full"},
      // What is told for a few seconds stands after the name, in place of
      // the save's short name, before the journal's notice.
      {"ZAR.VOI", false, false, "ZAR-edited-2.VOI",
       "ZAR.VOI \u2013 saved as /home/u/ZAR-edited-2.VOI \u2013 Malvix", "",
       "saved as /home/u/ZAR-edited-2.VOI"},
      {"ZAR.VOI", true, true, "", "*ZAR.VOI (part) \u2013 Undid Erase \u2013 full \u2013 Malvix",
       "full", "Undid Erase"},
      {"ZAR.VOI", false, false, "", "ZAR.VOI \u2013 follow on \u2013 Malvix", "", "follow on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(host::windowTitle(
                  host::TitleFacts{c.input, c.unsaved, c.part, c.savedAs, c.notice, c.told}),
              c.title);
  }
}

// A notice is shown from the turn after it is given for six seconds of the
// window's clock, then leaves the title; a turn before its time keeps it.
TEST(WorkPolicy, HowLongTheTitleTellsANotice) {
  using host::NoticeClock;
  using host::TitleNotice;
  using std::chrono::milliseconds;
  const NoticeClock::time_point t0 = NoticeClock::time_point{} + std::chrono::hours(1);
  EXPECT_EQ(host::titleNoticeUntil(t0), t0 + std::chrono::seconds(6));
  struct Case {
    const char* what;
    TitleNotice notice;
    NoticeClock::time_point now;
    TitleNotice after;
  };
  const Case cases[] = {
      {"nothing told", {}, t0, {}},
      {"given, first turn",
       {"saved as /a.voi", std::nullopt},
       t0,
       {"saved as /a.voi", t0 + milliseconds(6000)}},
      {"just shown", {"x", t0 + milliseconds(6000)}, t0, {"x", t0 + milliseconds(6000)}},
      {"a moment before its end",
       {"x", t0 + milliseconds(6000)},
       t0 + milliseconds(5999),
       {"x", t0 + milliseconds(6000)}},
      {"at its end", {"x", t0 + milliseconds(6000)}, t0 + milliseconds(6000), {}},
      {"long after", {"x", t0 + milliseconds(6000)}, t0 + std::chrono::hours(2), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::noticeAtTurn(c.notice, c.now), c.after);
  }
  EXPECT_EQ(host::savedNotice("/home/u/me-edited.wav"), "saved as /home/u/me-edited.wav");
  EXPECT_EQ(host::savedNotice("/tmp/a\nb.voi"), "saved as /tmp/a\\nb.voi");
  EXPECT_EQ(host::followNotice(true), "follow on");
  EXPECT_EQ(host::followNotice(false), "follow off");
}

TEST(WorkPolicy, ALongNameShortenedInItsMiddle) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* shortened;
  };
  const Case cases[] = {
      {"/home/u/me-edited.wav", 80, "/home/u/me-edited.wav"},
      {"/home/u/me-edited.wav", 21, "/home/u/me-edited.wav"},
      // One too long: eight characters before the dots, nine after.
      {"/home/u/me-edited.wav", 20, "/home/u/...dited.wav"},
      {"abcdefghij", 7, "ab...ij"},
      {"abcdefghij", 8, "ab...hij"},
      {"abcdefghij", 4, "...j"},
      {"abcdefghij", 3, "..."},
      {"abcdefghij", 1, "."},
      {"abcdefghij", 0, ""},
      // Characters, not bytes: never cut inside one.
      {"/\u00e9\u00e9\u00e9\u00e9/\u00e9\u00e9\u00e9\u00e9.voi", 9, "/\u00e9\u00e9...voi"},
      {"/\u00e9\u00e9\u00e9\u00e9/\u00e9\u00e9\u00e9\u00e9.voi", 13,
       "/\u00e9\u00e9\u00e9\u00e9...\u00e9.voi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
    EXPECT_EQ(host::shortenedMiddle(c.text, c.width), c.shortened);
  }
}

TEST(WorkPolicy, TheTitleInLatin1) {
  struct Case {
    const char* utf8;
    const char* latin1;
  };
  const Case cases[] = {
      {"ZAR.VOI \u2013 Malvix", "ZAR.VOI - Malvix"},
      {"*caf\u00e9.voi \u2013 Malvix", "*caf\xe9.voi - Malvix"},  // Latin-1 kept
      {"\u2014\u2010", "--"},                                     // the other dashes
      {"\u4e2d.voi", "?.voi"},                                    // outside Latin-1
      {"\U0001F3B5.voi", "?.voi"},                                // four bytes
      {"a\x80"
       "b\xc3",
       "a?b?"},                        // a stray continuation, a cut sequence
      {"a\xe2\x80z", "a??z"},          // a sequence broken by an ASCII byte
      {"tab\there\x7f", "tab?here?"},  // control characters
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(host::latin1Title(c.utf8), c.latin1);
  }
}

TEST(WorkPolicy, ThePartMessageGivesBothLengths) {
  // 100,000 bytes play 0:48.274, 14,890 bytes 0:07.188.
  EXPECT_EQ(host::partMessage({"dir/long.voi", 100000, "", 0}, 14890),
            "long.voi lasts 0:48.274, more than the memory holds: only its first 0:07.188 is "
            "loaded and edited.\nSaves hold only that part.");
  // An audio file lasts as long as its sound: 6 h 45 min 47.860 s.
  EXPECT_EQ(host::partMessage({"talk.wav", 50436516, "WAV audio", 24347860}, 420394),
            "talk.wav lasts 405:47.860, more than the memory holds: only its first 3:22.942 is "
            "loaded and edited.\nSaves hold only that part.");
}

// The line on standard error gives the file's own length, whatever was
// presented to the program: a voice file's size past what DOS can give, a
// stream's count, an audio file's duration and the voice its whole
// conversion makes.
TEST(WorkPolicy, TheCutLineGivesTheFilesOwnLength) {
  struct Case {
    host::WholeFile whole;
    uint64_t loaded;
    std::string line;
  };
  const std::string held =
      "; the memory holds only its first 420394 bytes (3:22.942), which "
      "are what is edited and saved";
  const Case cases[] = {
      {{"long.voi", 100000, "", 0},
       14890,
       "long.voi is 100000 bytes (0:48.274); the memory holds only its first 14890 bytes "
       "(0:07.188), which are what is edited and saved"},
      {{"standard input", 2147483648, "", 0},
       420394,
       "standard input is 2147483648 bytes (287:58:02.234)" + held},
      {{"five.voi", 5368709120, "", 0},
       420394,
       "five.voi is 5368709120 bytes (719:55:05.585)" + held},
      {{"talk.wav", 50436516, "WAV audio", 24347860},
       420394,
       "talk.wav is WAV audio of 405:47.860, 50436516 bytes of voice" + held},
      {{"a.flac", 420395, "FLAC audio", 202940},
       420394,
       "a.flac is FLAC audio of 3:22.940, 420395 bytes of voice" + held},
      // Loaded whole: nothing to say.
      {{"whole.voi", 420394, "", 0}, 420394, ""},
      {{"short.wav", 1036, "WAV audio", 500}, 1036, ""},
      {{"unknown.voi", 0, "", 0}, 5000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.whole.name);
    EXPECT_EQ(host::cutLine(c.whole, c.loaded), c.line);
    EXPECT_EQ(host::isPart(c.whole, c.loaded), !c.line.empty());
  }
}

TEST(WorkPolicy, TheQuestionOnClosing) {
  // Asked only while there are unsaved edits.
  EXPECT_TRUE(host::asksBeforeClosing(true));
  EXPECT_FALSE(host::asksBeforeClosing(false));
  struct Case {
    CloseAnswer answer;
    CloseStep step;
  };
  const Case cases[] = {
      {CloseAnswer::kSave, CloseStep::kSaveThenClose},
      {CloseAnswer::kDiscard, CloseStep::kClose},
      {CloseAnswer::kCancel, CloseStep::kStay},
      // No question could be asked: the edits are saved rather than lost.
      {CloseAnswer::kUnasked, CloseStep::kSaveThenClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    EXPECT_EQ(host::closeStep(c.answer), c.step);
  }
}

TEST(WorkPolicy, ASignalSavesARecoveryCopyOfUnsavedEditsOnly) {
  EXPECT_TRUE(host::savesRecoveryCopy(true));
  EXPECT_FALSE(host::savesRecoveryCopy(false));
}

TEST(WorkPolicy, TheClosingScreensLastKey) {
  struct Asks {
    bool closing;
    bool unsaved;
    bool asks;
  };
  // Only at the closing screen with unsaved edits; else as the program has it.
  const Asks asks[] = {
      {true, true, true},
      {true, false, false},
      {false, true, false},
      {false, false, false},
  };
  for (const Asks& c : asks) {
    SCOPED_TRACE(std::to_string(c.closing) + std::to_string(c.unsaved));
    EXPECT_EQ(host::asksBeforeLastKey(c.closing, c.unsaved), c.asks);
  }
  struct Case {
    CloseAnswer answer;
    LastKeyStep step;
  };
  const Case cases[] = {
      {CloseAnswer::kSave, LastKeyStep::kSaveThenPassKey},
      {CloseAnswer::kDiscard, LastKeyStep::kPassKey},
      {CloseAnswer::kCancel, LastKeyStep::kHoldKey},
      // No question could be asked: the edits are saved rather than lost.
      {CloseAnswer::kUnasked, LastKeyStep::kSaveThenPassKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    EXPECT_EQ(host::lastKeyStep(c.answer), c.step);
  }
}

TEST(WorkPolicy, TheNoteOnTheClosingScreenEachTurn) {
  struct Case {
    const char* what;
    ClosingNote shown;
    bool closing;
    bool unsaved;
    ClosingNote note;
    bool savedThisRun = false;
  };
  const Case cases[] = {
      {"editing, unsaved", ClosingNote::kNone, false, true, ClosingNote::kNone},
      {"closing, all saved", ClosingNote::kNone, true, false, ClosingNote::kNone},
      {"closing, unsaved", ClosingNote::kNone, true, true, ClosingNote::kUnsaved},
      {"closing, unsaved, already said", ClosingNote::kUnsaved, true, true, ClosingNote::kUnsaved},
      // A signal's recovery copy leaves the note as it is: the program ends.
      {"closing, said unsaved, since saved", ClosingNote::kUnsaved, true, false,
       ClosingNote::kUnsaved},
      {"closing, said saved", ClosingNote::kSaved, true, false, ClosingNote::kSaved},
      {"closing, said saved, unsaved again", ClosingNote::kSaved, true, true,
       ClosingNote::kUnsaved},
      // A run that saved, with nothing unsaved, says where its edits went.
      {"saved, editing", ClosingNote::kNone, false, false, ClosingNote::kNone, true},
      {"saved, closing", ClosingNote::kNone, true, false, ClosingNote::kSaved, true},
      {"saved, closing, edits after", ClosingNote::kNone, true, true, ClosingNote::kUnsaved, true},
      {"saved, said unsaved, since saved", ClosingNote::kUnsaved, true, false,
       ClosingNote::kUnsaved, true},
      {"saved, said saved", ClosingNote::kSaved, true, false, ClosingNote::kSaved, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::noteOnTurn(c.shown, c.closing, c.unsaved, c.savedThisRun), c.note);
  }
}

TEST(WorkPolicy, TheNoteAfterASave) {
  struct Case {
    ClosingNote shown;
    bool saved;
    ClosingNote note;
  };
  const Case cases[] = {
      {ClosingNote::kNone, true, ClosingNote::kNone},
      {ClosingNote::kNone, false, ClosingNote::kNone},
      {ClosingNote::kUnsaved, true, ClosingNote::kSaved},
      {ClosingNote::kUnsaved, false, ClosingNote::kUnsaved},
      {ClosingNote::kSaved, true, ClosingNote::kSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shown) * 2 + static_cast<int>(c.saved));
    EXPECT_EQ(host::noteAfterSave(c.shown, c.saved), c.note);
  }
}

TEST(WorkPolicy, WhatTheNotesSay) {
  using Lines = std::array<std::string, 2>;
  EXPECT_EQ(host::closingNoteLines(ClosingNote::kUnsaved, "ZAR-edited.VOI"),
            (Lines{"Your edits are not saved: a key asks first, Ctrl+D drops them.",
                   "Ctrl+S saves them as ZAR-edited.VOI."}));
  EXPECT_EQ(host::closingNoteLines(ClosingNote::kSaved, "out.wav"),
            (Lines{"Your edits were saved as out.wav.", ""}));
  EXPECT_EQ(host::closingNoteLines(ClosingNote::kNone, "out.wav"), (Lines{"", ""}));
}

// The lines name this run's last save by its whole path, and when edits
// followed it say so in the unsaved note's words; each line fits the
// closing screen's 80 columns, a long path shortened in its middle.
TEST(WorkPolicy, TheNotesNameTheLastSave) {
  using Lines = std::array<std::string, 2>;
  const std::string saved = "/home/u/ZAR-edited.VOI";
  const std::string longPath = "/home/u/" + std::string(60, 'r') + "/take-edited.voi";
  struct Case {
    const char* what;
    ClosingNote note;
    std::string saveName;
    std::string lastSave;
    Lines lines;
  };
  const Case cases[] = {
      {"saved", ClosingNote::kSaved, saved, saved, {"Your edits were saved as " + saved + ".", ""}},
      {"edits after the save, Ctrl+S to the same file",
       ClosingNote::kUnsaved,
       saved,
       saved,
       {"Your edits were saved as " + saved + "; later edits are not saved:",
        "a key asks first, Ctrl+D drops them, Ctrl+S saves them there."}},
      {"edits after the save, Ctrl+S elsewhere",
       ClosingNote::kUnsaved,
       "/d/x-edited-2.voi",
       saved,
       {"Your edits were saved as " + saved + "; later edits are not saved:",
        "a key asks first, Ctrl+D drops them, Ctrl+S saves them as /d/x-edited-2.voi."}},
      {"a long path",
       ClosingNote::kSaved,
       longPath,
       longPath,
       {"Your edits were saved as /home/u/" + std::string(17, 'r') + "..." + std::string(10, 'r') +
            "/take-edited.voi.",
        ""}},
      {"a long path, unsaved",
       ClosingNote::kUnsaved,
       longPath,
       "",
       {"Your edits are not saved: a key asks first, Ctrl+D drops them.",
        "Ctrl+S saves them as /home/u/" + std::string(19, 'r') + "..." + std::string(12, 'r') +
            "/take-edited.voi."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Lines lines = host::closingNoteLines(c.note, c.saveName, c.lastSave);
    EXPECT_EQ(lines, c.lines);
    for (const std::string& line : lines) EXPECT_LE(line.size(), host::kClosingLineWidth);
  }
}

}  // namespace
