#include "host/sound/sound_output.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/sound/quiet_alsa.hpp"
#include "lib/render/speaker_synth.hpp"

namespace host {

using malvix::render::SpeakerSynth;

namespace {

using Steady = std::chrono::steady_clock;

// Cards left open: stalled, or still closing on a thread of their own.
std::atomic<int> leftOpen{0};

int64_t steadyNow() {
  return Steady::now().time_since_epoch().count();
}

}  // namespace

// What SDL's audio thread works with. The callback holds `lock` while it
// fills a buffer; the host takes it to disconnect the feed, after which the
// callback touches nothing but `lock`, `connected` and `lastCall`.
struct SoundOutput::Feed {
  explicit Feed(pc::HostPort& p) : port(p) {}

  // Advances the machine to the end of this buffer (and the synthesiser's
  // lag beyond it), then hands out the samples that are complete.
  void fill(int16_t* out, std::size_t samples);

  pc::HostPort& port;
  std::mutex lock;
  bool connected = true;              // under `lock`: the card drives the machine
  std::atomic<int64_t> lastCall{0};   // the steady clock when the card last asked
  std::atomic<int64_t> lastFill{0};   // the steady clock when it was last handed samples
  std::atomic<int> bufferSamples{0};  // how many it asked for then
  std::atomic<uint64_t> lastEdge{0};  // the machine's time of the speaker's last edge
  std::unique_ptr<SpeakerSynth> synth;
  uint64_t baseClock = 0;
  uint64_t samplesOut = 0;  // samples handed to the card so far
  std::vector<int16_t> pending;
  // While the card rests: where the line rests, and whether an edge has
  // asked for the card. Until the card opens again only the speaker's sink
  // touches the synthesiser (the speaker calls its sink one call at a time);
  // the host installs the card's own sink before the card's first call.
  bool restHigh = false;
  std::atomic<bool> wanted{false};
};

// A card being opened, shared by the host and the thread that opens it.
struct SoundOutput::Opening {
  std::mutex lock;
  std::condition_variable changed;  // told when done
  bool done = false;
  SDL_AudioDeviceID device = 0;
  int rate = 0;  // the rate the card plays at, once open
  std::string error;
  std::function<void()> wake;  // called once the card is open (or failed)
  // The feed, once the host no longer wants the card: the opening thread
  // closes the card it opens and frees the feed.
  std::unique_ptr<Feed> abandoned;
};

// What an event comes with: the result of an opening that is done, or the
// card's feed's lock when the look at the card holds it.
struct SoundOutput::Found {
  SDL_AudioDeviceID device = 0;  // the card opened
  int rate = 0;                  // the rate it plays at
  std::string error;             // why it did not open
  std::unique_lock<std::mutex>* held = nullptr;
};

SoundOutput::SoundOutput(pc::HostPort& port, const char* program, int bufferSamples, OpenWait wait)
    : port_(port),
      program_(program),
      bufferSamples_(bufferSamples > 0 ? bufferSamples : kBufferSamples),
      waiting_(std::make_unique<Feed>(port)) {
  quietAlsa();
  // The clock's timer thread, made now while there is room for it: the
  // card hands the time to it later (at rest, stopped, on a signal), and a
  // thread refused then would leave the time standing.
  port_.readyTimeThread();
  // Made before the card opens: SDL's thread plays silence from the opening
  // until the card is started below, so that time is kept short.
  waiting_->synth = std::make_unique<SpeakerSynth>(kRate);
  // Opened on a thread of its own and waited for a while: a sound server
  // that does not answer holds up neither the window nor the program, which
  // start silently and take the card once it has opened.
  beginOpening(0);
  openingSince_ = Steady::now();
  if (wait == OpenWait::kInChecks) return;
  bool finished = false;  // opened, or failed to
  {
    std::unique_lock waitForIt(opening_->lock);
    finished = opening_->changed.wait_for(waitForIt, kOpenLimit, [this] { return opening_->done; });
  }
  if (finished) {
    takeOpeningIfDone();
  } else {
    step(card::Event::kOpenSlow, {});
  }
}

SoundOutput::~SoundOutput() {
  step(card::Event::kEnd, {});
}

int SoundOutput::cardsLeftOpen() {
  return leftOpen.load();
}

void SoundOutput::step(card::Event event, const Found& found) {
  const card::Step next = card::next(state_, event);
  state_ = next.state;
  carryOut(next.actions, found);
}

void SoundOutput::carryOut(card::Action actions, const Found& found) {
  using card::Action;
  using card::has;
  if (has(actions, Action::kDisconnect)) disconnect(found);
  if (has(actions, Action::kDropSink)) port_.setSpeakerSink(nullptr);
  if (has(actions, Action::kStopTimeThread)) {
    port_.stopTimeThread();
    timeThreadOwed_ = false;
  }
  if (has(actions, Action::kStartStream)) startStream(found);
  if (has(actions, Action::kStartCard)) startCard(found);
  if (has(actions, Action::kAwaitEdge)) awaitEdge();
  if (has(actions, Action::kBeginOpening)) beginOpening(rate_);
  if (has(actions, Action::kDropFeed)) dropWaiting();
  if (has(actions, Action::kSayNoCard)) {
    std::fprintf(stderr, "%s: no sound output (%s); playing silently\n", program_,
                 found.error.c_str());
  }
  if (has(actions, Action::kSaySlow)) {
    std::fprintf(stderr, "%s: the sound output is slow to open; playing silently until it does\n",
                 program_);
  }
  if (has(actions, Action::kSayStopped)) {
    std::fprintf(stderr, "%s: the sound output stopped working; playing on silently\n", program_);
  }
  // A thread the system cannot start now is started at a later check.
  if (has(actions, Action::kTimeByClock)) timeThreadOwed_ = !port_.driveTimeByRealClock();
  if (has(actions, Action::kCloseCard)) closeCard();
  if (has(actions, Action::kLeaveOpen)) leaveOpen();
}

void SoundOutput::checkDevice() {
  if (timeThreadOwed_) timeThreadOwed_ = !port_.driveTimeByRealClock();
  if (state_ == card::State::kResting) {
    // The speaker has moved: the card opens again on a thread of its own,
    // so that a sound server slow to answer holds neither the window nor
    // the program, whose time runs on meanwhile.
    if (waiting_->wanted.load()) step(card::Event::kSpeakerMoved, {});
  } else if (card::opening(state_)) {
    takeOpeningIfDone();
    // The first card, waited for here: past the limit the machine starts
    // without it.
    if (state_ == card::State::kOpening && Steady::now() - openingSince_ >= kOpenLimit) {
      step(card::Event::kOpenSlow, {});
    }
  } else if (state_ == card::State::kPlaying) {
    lookAtCard();
  }
}

void SoundOutput::handTimeToClock() {
  step(card::Event::kHandOver, {});
}

void SoundOutput::restWhenQuiet(std::chrono::milliseconds quiet, std::function<void()> wanted) {
  restAfter_ = quiet;
  wanted_ = std::move(wanted);
  // A card still opening from the start says so once it is open.
  if (card::opening(state_)) {
    const std::lock_guard guard(opening_->lock);
    opening_->wake = wanted_;
  }
}

void SoundOutput::takeOpeningIfDone() {
  Found found;
  {
    const std::lock_guard guard(opening_->lock);
    if (!opening_->done) return;
    found.device = opening_->device;
    found.rate = opening_->rate;
    found.error = opening_->error;
  }
  opening_.reset();
  step(found.device != 0 ? card::Event::kOpened : card::Event::kOpenFailed, found);
}

void SoundOutput::lookAtCard() {
  if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    // The card is gone; SDL's thread still calls back, at its own pace, so
    // it can be closed.
    step(card::Event::kCardFailed, {});
    return;
  }
  // A callback under way is no stall; one that has not come for too long
  // is, and the feed is disconnected before it can come. The look counts
  // either way, for the time between looks.
  std::unique_lock callbackDone(cardFeed_->lock, std::try_to_lock);
  const card::StallLook look = card::lookForStall(
      stallWatch_, Steady::time_point(Steady::duration(cardFeed_->lastCall.load())), Steady::now());
  stallWatch_ = look.watch;
  if (!callbackDone.owns_lock()) return;
  Found found;
  found.held = &callbackDone;
  if (look.stalled) {
    step(card::Event::kCardStalled, found);
  } else if (quietEnoughToRest()) {
    step(card::Event::kRestDue, found);
  }
}

bool SoundOutput::quietEnoughToRest() const {
  if (restAfter_.count() <= 0 || !port_.timerSlow()) return false;
  const uint64_t now = port_.now();
  const uint64_t quiet = static_cast<uint64_t>(restAfter_.count()) * pc::kPitInputHz / 1000u;
  const uint64_t last =
      std::max(cardFeed_->lastEdge.load(std::memory_order_relaxed), cardFeed_->baseClock);
  return now >= last && now - last >= quiet;
}

uint64_t SoundOutput::heardBehind() const {
  if (state_ != card::State::kPlaying) return 0;
  const auto rate = static_cast<uint64_t>(rate_);
  const auto lag = static_cast<uint64_t>(SpeakerSynth::kKernelHalfWidth);
  const auto buffer = static_cast<uint64_t>(cardFeed_->bufferSamples.load());
  // When the card asks, it starts on the buffer handed last time: the one
  // just filled follows it. From then on the sound moves on in real time.
  const uint64_t queued = (2 * buffer + lag) * pc::kPitInputHz / rate;
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(
      Steady::duration(steadyNow() - cardFeed_->lastFill.load()));
  const uint64_t played =
      static_cast<uint64_t>(std::max<int64_t>(since.count(), 0)) * pc::kPitInputHz / 1'000'000u;
  const uint64_t floor = lag * pc::kPitInputHz / rate;
  return played >= queued - floor ? floor : queued - played;
}

void SoundOutput::disconnect(const Found& found) {
  // The callback takes the lock for every buffer: once it has it again it
  // finds the feed disconnected and touches nothing else.
  if (found.held != nullptr) {
    cardFeed_->connected = false;
    found.held->unlock();
    return;
  }
  const std::lock_guard guard(cardFeed_->lock);
  cardFeed_->connected = false;
}

void SoundOutput::startStream(const Found& found) {
  // The card's stream starts now, with the line where it is. (Sound made
  // while a card slow to open was opening went unheard.)
  rate_ = found.rate;
  if (rate_ != waiting_->synth->outputRate())
    waiting_->synth = std::make_unique<SpeakerSynth>(rate_);
  waiting_->synth->settleAt(port_.speakerLine());
  waiting_->baseClock = port_.now();
}

void SoundOutput::startCard(const Found& found) {
  // A card opened again after a rest plays from the edge that asked for it,
  // the time standing still until the card's own has reached it.
  device_ = found.device;
  cardFeed_ = std::move(waiting_);
  Feed* feed = cardFeed_.get();
  // The sink first: the card's callback then finds every edge delivered so
  // far, once it takes the feed's lock.
  port_.setSpeakerSink([feed](uint64_t clock, bool high) {
    feed->lastEdge.store(clock, std::memory_order_relaxed);
    feed->synth->edge(clock >= feed->baseClock ? clock - feed->baseClock : 0, high);
  });
  {
    const std::lock_guard guard(feed->lock);
    feed->connected = true;
    feed->lastCall = steadyNow();
  }
  port_.driveTimeBySound();
  SDL_PauseAudioDevice(device_, 0);
}

void SoundOutput::awaitEdge() {
  // Made from the card's feed, which the callback no longer touches.
  waiting_ = std::make_unique<Feed>(port_);
  Feed* resting = waiting_.get();
  resting->connected = false;
  resting->restHigh = cardFeed_->synth->high();
  // The first edge from here on makes a synthesiser whose stream starts at
  // that edge, the line having rested where it was, and asks for the card.
  port_.setSpeakerSink([resting, rate = rate_, wanted = wanted_](uint64_t clock, bool high) {
    if (!resting->synth) {
      if (high == resting->restHigh) return;
      resting->synth = std::make_unique<SpeakerSynth>(rate);
      resting->synth->settleAt(resting->restHigh);
      resting->baseClock = clock;
    }
    resting->lastEdge.store(clock, std::memory_order_relaxed);
    resting->synth->edge(clock - resting->baseClock, high);
    if (!resting->wanted.exchange(true) && wanted) wanted();
  });
}

void SoundOutput::beginOpening(int rate) {
  // Until it is done it counts as a card left open, so the end does not
  // pull SDL's audio from under it.
  opening_ = std::make_shared<Opening>();
  opening_->wake = wanted_;
  leftOpen.fetch_add(1);
  const auto open = [opening = opening_, feed = waiting_.get(), rate, samples = bufferSamples_] {
    int got = 0;
    const SDL_AudioDeviceID device = openCard(feed, rate, samples, got);
    std::unique_ptr<Feed> abandoned;
    std::function<void()> wake;
    {
      const std::lock_guard guard(opening->lock);
      opening->device = device;
      opening->rate = got;
      if (device == 0) opening->error = SDL_GetError();
      opening->done = true;
      abandoned = std::move(opening->abandoned);
      wake = opening->wake;
    }
    opening->changed.notify_all();
    if (abandoned != nullptr) {
      // Closed before its feed goes: SDL's thread calls with it until then.
      if (device != 0) SDL_CloseAudioDevice(device);
      abandoned.reset();
    } else if (wake) {
      wake();
    }
    // What SDL keeps for this thread (its error text, for one) goes with
    // it: SDL frees that by itself only for threads it made.
    SDL_TLSCleanup();
    leftOpen.fetch_sub(1);
  };
  try {
    std::thread(open).detach();
  } catch (const std::system_error& e) {
    // No thread to open it on: a card that failed to open, told as one.
    const std::lock_guard guard(opening_->lock);
    opening_->error = std::string("cannot start a thread to open it: ") + e.code().message();
    opening_->done = true;
    leftOpen.fetch_sub(1);
  }
}

void SoundOutput::dropWaiting() {
  if (opening_ != nullptr) {
    const std::shared_ptr<Opening> opening = std::move(opening_);
    SDL_AudioDeviceID device = 0;
    {
      const std::lock_guard guard(opening->lock);
      // Still opening: the opening thread closes the card and frees the feed.
      if (!opening->done) {
        opening->abandoned = std::move(waiting_);
        return;
      }
      device = opening->device;
    }
    if (device != 0) {
      closeOnThread(device, std::move(waiting_));
      return;
    }
  }
  waiting_.reset();
}

void SoundOutput::closeCard() {
  closeOnThread(std::exchange(device_, 0), std::move(cardFeed_));
}

void SoundOutput::leaveOpen() {
  leftOpen.fetch_add(1);
  device_ = 0;
  keepForever(std::move(cardFeed_));
}

void SoundOutput::keepForever(std::unique_ptr<Feed> feed) {
  // Never freed: SDL's thread may still call with it however late.
  static auto* const kept = new std::vector<std::unique_ptr<Feed>>;
  static std::mutex keptLock;
  const std::lock_guard guard(keptLock);
  kept->push_back(std::move(feed));
}

void SoundOutput::closeOnThread(SDL_AudioDeviceID device, std::unique_ptr<Feed> feed) {
  // Given a moment: a card whose thread does not come back cannot hold the
  // caller. A close that takes longer goes on by itself, and the card
  // counts as left open until it is done.
  struct Closing {
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
  };
  auto closing = std::make_shared<Closing>();
  // Shared, so that the feed outlives a thread that cannot be started.
  auto held = std::make_shared<std::unique_ptr<Feed>>(std::move(feed));
  leftOpen.fetch_add(1);
  try {
    std::thread([device, closing, held] {
      SDL_CloseAudioDevice(device);
      held->reset();     // SDL's thread for the card has ended
      SDL_TLSCleanup();  // SDL's own for this thread, as the opener does
      leftOpen.fetch_sub(1);
      const std::lock_guard guard(closing->lock);
      closing->closed = true;
      closing->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to close it on: the card is left open, as a card that
    // never came back is, its feed kept for SDL's thread.
    keepForever(std::move(*held));
    return;
  }
  std::unique_lock wait(closing->lock);
  closing->changed.wait_for(wait, kCloseLimit, [&] { return closing->closed; });
}

SDL_AudioDeviceID SoundOutput::openCard(Feed* feed, int rate, int samples, int& got) {
  // Once for the sound output: a card opened again finds SDL's audio up.
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = rate == 0 ? kRate : rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(samples);
  want.callback = &SoundOutput::callback;
  want.userdata = feed;
  SDL_AudioSpec have{};
  // The device opens paused: nothing calls back before the feed is ready.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, rate == 0 ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0);
  got = device != 0 ? have.freq : 0;
  return device;
}

void SoundOutput::callback(void* feed, Uint8* stream, int bytes) {
  auto* f = static_cast<Feed*>(feed);
  f->lastCall = steadyNow();
  const std::lock_guard guard(f->lock);
  if (!f->connected) {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
    return;
  }
  f->fill(reinterpret_cast<int16_t*>(stream), static_cast<std::size_t>(bytes) / sizeof(int16_t));
}

void SoundOutput::Feed::fill(int16_t* out, std::size_t samples) {
  if (pending.size() < samples) {
    const uint64_t want = samplesOut + samples + static_cast<uint64_t>(synth->latencySamples());
    const uint64_t clock = want * pc::kPitInputHz / static_cast<uint64_t>(synth->outputRate());
    port.advanceTimeTo(baseClock + clock);
    synth->render(clock, pending);
  }
  lastFill = steadyNow();
  bufferSamples = static_cast<int>(samples);
  const std::size_t n = std::min(samples, pending.size());
  std::memcpy(out, pending.data(), n * sizeof(int16_t));
  std::fill(out + n, out + samples, int16_t{0});
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
  samplesOut += samples;
}

void quitSdl() {
  if (SoundOutput::cardsLeftOpen() == 0) {
    SDL_Quit();
    return;
  }
  SDL_QuitSubSystem(SDL_WasInit(SDL_INIT_EVERYTHING) & ~static_cast<Uint32>(SDL_INIT_AUDIO));
}

void endAtOnceIfCardsLeftOpen(int status) {
  if (SoundOutput::cardsLeftOpen() == 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace host
