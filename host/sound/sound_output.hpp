// The machine's speaker through the sound card. The sound card's clock
// drives the machine's virtual time: each buffer the card asks for advances
// the time by exactly its length, runs the timer ticks that fall into it and
// turns the speaker's edges into band-limited PCM. Without a sound card the
// machine runs on a timer thread instead and the program plays silently; a
// sound card that stops working, or stalls, hands the time over to such a
// thread.
//
// A host may let the card rest while the speaker is silent and the timer
// slow (restWhenQuiet): the card is closed and the time goes to a timer
// thread, which wakes once a tick instead of once a buffer; the speaker's
// first edge after that asks for the card again (opened on a thread of its
// own, so that a slow sound server holds nothing up), which plays the sound
// from that edge on, the machine's time standing still until the card has
// caught up with it.
//
// SDL's audio thread reaches the machine only through the card's feed, a
// record of its own behind a lock: once the host has cut the card off, the
// callback finds the feed disconnected and hands the card silence without
// touching the machine or the synthesiser. A card whose thread may never
// come back (stalled in a write) is never closed, since closing waits for
// that thread; its feed is kept for as long as the process lives.
//
// What the card is doing, and what moves it on, is card::State and
// card::next (host/sound/card_states.hpp); the sound output carries out the
// actions each step asks for.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "host/sound/card_buffer.hpp"
#include "host/sound/card_states.hpp"
#include "host/sound/stall_rule.hpp"
#include "platform/host_port.hpp"

namespace host {

class SoundOutput {
 public:
  static constexpr int kRate = card::kRate;
  static constexpr int kBufferSamples = card::kBufferSamples;
  static constexpr int kFewestBufferSamples = card::kFewestBufferSamples;
  static constexpr int kMostBufferSamples = card::kMostBufferSamples;
  // A card that has not asked for samples for this long, while looked at,
  // has stalled (host/sound/stall_rule.hpp).
  static constexpr std::chrono::milliseconds kStallLimit = card::kStallLimit;
  // How long a card's close is waited for before it is left to close by
  // itself (a failed card at once, any other at the end).
  static constexpr std::chrono::milliseconds kCloseLimit{100};
  // How long the first card's opening is waited for before the machine
  // starts without it (a sound server that does not answer).
  static constexpr std::chrono::milliseconds kOpenLimit{1000};

  // Whether the constructor waits for the card to open (kHere), or leaves
  // that to checkDevice (kInChecks): a window shows its first picture
  // meanwhile.
  enum class OpenWait { kHere, kInChecks };

  // `program` names the program in the lines it writes on standard error;
  // `bufferSamples` is the card's buffer (0: kBufferSamples), a power of
  // two from kFewestBufferSamples to kMostBufferSamples. The card is opened
  // on a thread of its own and waited for up to kOpenLimit (by the
  // constructor, or by checkDevice from the constructor's end on: until it
  // is open the machine's time stands still); a card slow to open is said
  // so in a line on standard error, the machine's time runs on a timer
  // thread meanwhile, silently, and checkDevice starts the card once it is
  // open (or says it did not open).
  explicit SoundOutput(pc::HostPort& port, const char* program = "malvix", int bufferSamples = 0,
                       OpenWait wait = OpenWait::kHere);
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // Whether the card drives the machine's time.
  bool playing() const { return state_ == card::State::kPlaying; }
  // Whether the first card is still opening, waited for by checkDevice.
  bool firstOpening() const { return state_ == card::State::kOpening; }
  // Whether the card rests, closed until the speaker moves (or opening
  // again since it has).
  bool resting() const {
    return state_ == card::State::kResting || state_ == card::State::kReopening;
  }
  // How far the machine's time is ahead of the sound leaving the card now,
  // in PIT clocks: what the card has been handed and not yet played (the
  // buffer it plays and the one just filled, less the time since), and the
  // synthesiser's lag. 0 when no card drives the time.
  uint64_t heardBehind() const;

  // Looks whether the sound card still plays. When it has stopped (removed,
  // or its driver failed), SDL goes on calling for samples at a rate of its
  // own reckoning that nobody hears; when it has stalled (no call for
  // samples for kStallLimit), time would stand still with it. Either way
  // the card is cut off, one line goes to standard error, and the machine
  // goes on silently on a timer thread from the time the card last reached.
  // Never waits for the card. The host calls this from one thread, at
  // least every card::kCheckPeriod while the card plays: a longer gap
  // between two calls is taken for the process having been stopped, and
  // gives the card kStallLimit afresh.
  //
  // Here too a card lets itself rest, or is opened again, when the host has
  // asked for that.
  void checkDevice();

  // From now on the card rests once the speaker has been silent for `quiet`
  // (never, for 0) with the timer slow. While it rests, the speaker's first
  // edge calls `wanted` (on the thread that drives the time; it must not
  // wait), for the host to call checkDevice soon, which opens the card
  // again. Should it not open, one line goes to standard error and the time
  // stays with the timer thread. A card slow to open at the start calls
  // `wanted` too (from the thread that opened it) once it is open, for
  // checkDevice to start it.
  void restWhenQuiet(std::chrono::milliseconds quiet, std::function<void()> wanted);

  // The program is to end: from now on its time runs on a timer thread,
  // whatever the card does, and the card plays silence. Nothing is written.
  // From the thread that calls checkDevice.
  void handTimeToClock();

  // How many sound cards of this process are left open: stalled, or still
  // closing when their end stopped waiting.
  static int cardsLeftOpen();

 private:
  struct Feed;
  struct Opening;
  struct Found;

  // Moves the card on by `event` (card::next) and carries out what that
  // asks for.
  void step(card::Event event, const Found& found);
  void carryOut(card::Action actions, const Found& found);

  // What checkDevice looks at: the opening under way, when it is done; the
  // card that plays.
  void takeOpeningIfDone();
  void lookAtCard();
  // Whether the card has been quiet long enough to rest; with the feed's
  // lock held.
  bool quietEnoughToRest() const;

  // Each carries out one card::Action.
  void disconnect(const Found& found);
  void startStream(const Found& found);
  void startCard(const Found& found);
  void awaitEdge();
  // `rate` 0: any rate the card prefers.
  void beginOpening(int rate);
  void dropWaiting();
  void closeCard();
  void leaveOpen();
  // Keeps `feed` to the end of the process: a card left open calls with it.
  static void keepForever(std::unique_ptr<Feed> feed);

  // Closes `device` on a thread of its own, which frees `feed` once the
  // card is closed; waits kCloseLimit for it at most.
  static void closeOnThread(SDL_AudioDeviceID device, std::unique_ptr<Feed> feed);
  // Opens a card for `feed`, paused, with buffers of `samples`; 0 when
  // there is none. `rate` as for beginOpening; `got` is set to the rate it
  // plays at.
  static SDL_AudioDeviceID openCard(Feed* feed, int rate, int samples, int& got);
  static void callback(void* feed, Uint8* stream, int bytes);

  pc::HostPort& port_;
  const char* program_;
  int bufferSamples_;
  card::State state_ = card::State::kOpening;
  // The card open (kPlaying, kCutOff) and its feed, which SDL's thread fills
  // buffers from: owned here until the card is closed (then by the thread
  // that closes it) or left open (then by the process).
  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<Feed> cardFeed_;
  // The feed waiting for a card (kOpening, kOpeningLate, kResting,
  // kReopening): owned here, or by the opening thread once abandoned to it.
  std::unique_ptr<Feed> waiting_;
  int rate_ = kRate;                        // the rate the card plays at
  std::chrono::milliseconds restAfter_{0};  // 0: the card never rests
  std::function<void()> wanted_;
  // The opening of a card (card::opening), shared with its thread.
  std::shared_ptr<Opening> opening_;
  // When the first card's opening began, for checkDevice's wait for it.
  std::chrono::steady_clock::time_point openingSince_;
  // The checker's looks at the card that plays, for its stall.
  card::StallWatch stallWatch_;
  // The time thread was wanted and the system could not start it: tried
  // again at each check.
  bool timeThreadOwed_ = false;
};

// Ends SDL. Its audio is left as it is while a sound card is left open
// (SoundOutput::cardsLeftOpen): ending it would wait for that card's thread,
// which may never come back; the process ends without it.
void quitSdl();

// Ends the process at once with `status` while a sound card is left open:
// the C library's own end flushes every open file, the card's among them,
// and would wait for the card's stalled thread just as closing the card
// does. Standard output and error are flushed first. Returns when no card
// is left open, for `main` to return `status` as usual.
void endAtOnceIfCardsLeftOpen(int status);

}  // namespace host
