// How long the window's loop waits for an event before it looks on its own:
// the soonest of the concerns that bound the wait, each a time in ms of the
// window's clock (SDL's tick) or a flag. Pure, so that the rule is tested as
// a table apart from the loop that carries it out.
#pragma once

#include <cstdint>
#include <limits>

namespace host {

// The longest the window waits for an event before it looks at the picture
// and the sound card on its own (a program drawing for long without
// polling, a card that stalls); a finished picture, input, a signal and the
// text cursor's blink wake it sooner.
inline constexpr uint32_t kLookMs = 250;
// While no card drives the time (it rests, or there is none) nothing can
// stall: the look is a safety net only, and comes this seldom.
inline constexpr uint32_t kRestingLookMs = 1000;
// While a card drives the time the loop turns at least this often, for its
// check of the card, whose stall rule takes a longer gap between checks
// for the process having been stopped (card::kCheckPeriod, which
// window_loop.cpp holds this to). The picture is still looked at once a
// kLookMs.
inline constexpr uint32_t kCardCheckMs = 100;
// A blink of the text cursor due this soon after a look is the look too, so
// that the title screen wakes once a blink rather than twice.
inline constexpr uint32_t kLookSlackMs = 50;
// How often the play cursor moves while the editor plays: a display frame.
inline constexpr uint32_t kCursorFrameMs = 16;
// The longest the window waits for the program's first picture.
inline constexpr uint32_t kFirstPictureMs = 250;
// No blink to come: the picture is not in text mode.
inline constexpr uint32_t kNoBlink = std::numeric_limits<uint32_t>::max();

struct WaitConcerns {
  uint32_t sinceLookMs = 0;          // since the loop last presented
  bool cardDrivesTime = false;       // a sound card plays, driving the machine's time
  uint32_t untilBlinkMs = kNoBlink;  // until the text cursor blinks
  bool firstPictureShown = false;
  // The play cursor shows, or the sound has yet to pass the view.
  bool playCursorMoves = false;
};

// How often the loop looks on its own: kLookMs while a card drives the
// time, kRestingLookMs otherwise.
uint32_t lookPeriodMs(bool cardDrivesTime);

// The wait, in ms: until the look is due (0 when it is overdue), or until
// the blink when that comes first or at most kLookSlackMs after the look;
// then at most kCardCheckMs while a card drives the time, at most
// kFirstPictureMs until the first picture is shown, and at most
// kCursorFrameMs while the play cursor moves.
uint32_t windowWaitMs(const WaitConcerns& concerns);

}  // namespace host
