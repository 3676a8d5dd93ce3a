// The work keeper's policy, as tables: which keys are the keeper's and what
// they ask, what each answer to the question on closing does, what a
// termination signal does, and the lines on the program's closing screen.
#include "host/edit/work_policy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using host::CloseAnswer;
using host::CloseStep;
using host::ClosingNote;
using host::WorkCommand;
using host::WorkKey;

TEST(WorkPolicy, WhereCopiesGo) {
  struct Case {
    const char* input;
    const char* saveAs;
    const char* save;
    const char* recovery;
  };
  const Case cases[] = {
      {"ZAR.VOI", "", "ZAR-edited.VOI", "ZAR-recovered.VOI"},
      {"dir/take", "", "dir/take-edited", "dir/take-recovered"},
      {"ZAR.VOI", "out.wav", "out.wav", "ZAR-recovered.VOI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + std::string(" / ") + c.saveAs);
    const host::SaveNames names = host::saveNames(c.input, c.saveAs);
    EXPECT_EQ(names.save, c.save);
    EXPECT_EQ(names.recovery, c.recovery);
  }
}

TEST(WorkPolicy, KeysToCommands) {
  constexpr bool kCtrl = true, kShift = true, kAlt = true;
  struct Case {
    const char* what;
    WorkKey key;  // letter, ctrl, shift, alt
    bool started;
    bool closing;
    WorkCommand command;
  };
  const Case cases[] = {
      {"Ctrl+S saves", {'s', kCtrl, false, false}, true, false, WorkCommand::kSave},
      {"Ctrl+Shift+S saves", {'s', kCtrl, kShift, false}, true, false, WorkCommand::kSave},
      {"Ctrl+S saves at the closing screen",
       {'s', kCtrl, false, false},
       true,
       true,
       WorkCommand::kSave},
      {"Ctrl+Z undoes", {'z', kCtrl, false, false}, true, false, WorkCommand::kUndo},
      {"Ctrl+Y redoes", {'y', kCtrl, false, false}, true, false, WorkCommand::kRedo},
      {"Ctrl+Shift+Z redoes", {'z', kCtrl, kShift, false}, true, false, WorkCommand::kRedo},
      {"Ctrl+Shift+Y redoes", {'y', kCtrl, kShift, false}, true, false, WorkCommand::kRedo},
      {"Ctrl+Z at the closing screen: ours, nothing to undo",
       {'z', kCtrl, false, false},
       true,
       true,
       WorkCommand::kNothing},
      {"Ctrl+Y at the closing screen: ours, nothing to redo",
       {'y', kCtrl, false, false},
       true,
       true,
       WorkCommand::kNothing},
      {"before the editor starts Ctrl+S is the program's",
       {'s', kCtrl, false, false},
       false,
       false,
       WorkCommand::kProgramsKey},
      {"before the editor starts Ctrl+Z is the program's",
       {'z', kCtrl, false, false},
       false,
       false,
       WorkCommand::kProgramsKey},
      {"S alone is the program's",
       {'s', false, false, false},
       true,
       false,
       WorkCommand::kProgramsKey},
      {"Shift+Z is the program's",
       {'z', false, kShift, false},
       true,
       false,
       WorkCommand::kProgramsKey},
      {"Ctrl+Alt+S is the program's",
       {'s', kCtrl, false, kAlt},
       true,
       false,
       WorkCommand::kProgramsKey},
      {"Ctrl+Alt+Z is the program's",
       {'z', kCtrl, false, kAlt},
       true,
       false,
       WorkCommand::kProgramsKey},
      {"Ctrl+A is the program's",
       {'a', kCtrl, false, false},
       true,
       false,
       WorkCommand::kProgramsKey},
      {"Ctrl with a key that is no letter",
       {0, kCtrl, false, false},
       true,
       false,
       WorkCommand::kProgramsKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::workCommand(c.key, c.started, c.closing), c.command);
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

TEST(WorkPolicy, TheNoteOnTheClosingScreenEachTurn) {
  struct Case {
    const char* what;
    ClosingNote shown;
    bool closing;
    bool unsaved;
    ClosingNote note;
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::noteOnTurn(c.shown, c.closing, c.unsaved), c.note);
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
            (Lines{"Your edits are not saved.", "Ctrl+S saves them as ZAR-edited.VOI."}));
  EXPECT_EQ(host::closingNoteLines(ClosingNote::kSaved, "out.wav"),
            (Lines{"Your edits were saved as out.wav.", ""}));
  EXPECT_EQ(host::closingNoteLines(ClosingNote::kNone, "out.wav"), (Lines{"", ""}));
}

}  // namespace
