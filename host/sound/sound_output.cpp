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
#include <thread>
#include <utility>
#include <vector>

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

// Closes `device` on a thread of its own, so that a card whose thread does
// not come back cannot hold the caller: true when it closed within `limit`.
// A close that takes longer goes on by itself, and the card counts as left
// open until it is done.
bool closeWithin(SDL_AudioDeviceID device, std::chrono::milliseconds limit) {
  struct Closing {
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
  };
  auto closing = std::make_shared<Closing>();
  leftOpen.fetch_add(1);
  std::thread([device, closing] {
    SDL_CloseAudioDevice(device);
    SDL_TLSCleanup();  // SDL's own for this thread, as the opener does
    leftOpen.fetch_sub(1);
    const std::lock_guard guard(closing->lock);
    closing->closed = true;
    closing->changed.notify_all();
  }).detach();
  std::unique_lock wait(closing->lock);
  return closing->changed.wait_for(wait, limit, [&] { return closing->closed; });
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

// A card being opened, shared by the host and the thread that opens it:
// the host may have gone (`abandoned`) by the time the card is open, and
// the feed is then the opening thread's to free.
struct SoundOutput::Opening {
  std::mutex lock;
  std::condition_variable changed;  // told when done
  bool done = false;
  bool abandoned = false;
  SDL_AudioDeviceID device = 0;
  int rate = 0;  // the rate the card plays at, once open
  std::string error;
  std::function<void()> wake;  // called once the card is open (or failed)
};

SoundOutput::SoundOutput(pc::HostPort& port, const char* program, int bufferSamples)
    : port_(port),
      program_(program),
      bufferSamples_(bufferSamples > 0 ? bufferSamples : kBufferSamples) {
  feed_ = new Feed(port_);
  // Made before the card opens: SDL's thread plays silence from the opening
  // until the card is started below, so that time is kept short.
  feed_->synth = std::make_unique<SpeakerSynth>(kRate);
  // Opened on a thread of its own and waited for a while: a sound server
  // that does not answer holds up neither the window nor the program, which
  // start silently and take the card once it has opened.
  beginOpening(0);
  bool finished = false;  // opened, or failed to
  {
    std::unique_lock wait(opening_->lock);
    finished = opening_->changed.wait_for(wait, kOpenLimit, [this] { return opening_->done; });
  }
  if (!finished) {
    state_ = State::Opening;
    std::fprintf(stderr, "%s: the sound output is slow to open; playing silently until it does\n",
                 program_);
    port_.driveTimeByRealClock();
    return;
  }
  takeOpenedCard();
}

void SoundOutput::beginOpening(int rate) {
  // Until it is done it counts as a card left open, so the end does not
  // pull SDL's audio from under it.
  opening_ = std::make_shared<Opening>();
  opening_->wake = wanted_;
  leftOpen.fetch_add(1);
  std::thread([opening = opening_, feed = feed_, rate, samples = bufferSamples_] {
    int got = 0;
    const SDL_AudioDeviceID device = openCard(feed, rate, samples, got);
    bool abandoned = false;
    std::function<void()> wake;
    {
      const std::lock_guard guard(opening->lock);
      opening->device = device;
      opening->rate = got;
      if (device == 0) opening->error = SDL_GetError();
      opening->done = true;
      abandoned = opening->abandoned;
      wake = opening->wake;
    }
    opening->changed.notify_all();
    if (abandoned) {
      if (device != 0) SDL_CloseAudioDevice(device);
      delete feed;
    } else if (wake) {
      wake();
    }
    // What SDL keeps for this thread (its error text, for one) goes with
    // it: SDL frees that by itself only for threads it made.
    SDL_TLSCleanup();
    leftOpen.fetch_sub(1);
  }).detach();
}

void SoundOutput::takeOpenedCard() {
  SDL_AudioDeviceID device = 0;
  int got = 0;
  std::string error;
  {
    const std::lock_guard guard(opening_->lock);
    device = opening_->device;
    got = opening_->rate;
    error = opening_->error;
  }
  opening_.reset();
  if (device == 0) {
    if (state_ == State::None) {
      delete feed_;
      feed_ = nullptr;
    } else {
      endRest();
      state_ = State::Closed;
    }
    std::fprintf(stderr, "%s: no sound output (%s); playing silently\n", program_, error.c_str());
    port_.driveTimeByRealClock();
    return;
  }
  // The time stands still from here until the card drives it.
  port_.stopTimeThread();
  if (state_ != State::Resting) {
    // The card's stream starts now, with the line where it is. (Sound made
    // while a card slow to open was opening went unheard.)
    rate_ = got;
    if (rate_ != feed_->synth->outputRate()) feed_->synth = std::make_unique<SpeakerSynth>(rate_);
    feed_->synth->settleAt(port_.speakerLine());
    feed_->baseClock = port_.now();
  }
  // A card opened again after a rest plays from the edge that asked for it,
  // the time standing still until the card's own has reached it.
  startCard(device, feed_);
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

void SoundOutput::startCard(SDL_AudioDeviceID device, Feed* feed) {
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
  device_ = device;
  feed_ = feed;
  state_ = State::Playing;
  SDL_PauseAudioDevice(device, 0);
}

SoundOutput::~SoundOutput() {
  if (state_ == State::Playing) cutOff();
  if (state_ == State::Resting || state_ == State::Opening) endRest();
  if (device_ != 0) {
    // A stalled card is not closed: closing waits for its thread.
    if (stalled_) {
      keep(feed_);
    } else {
      closeCard(device_, feed_);
    }
  }
  port_.stopTimeThread();
}

int SoundOutput::cardsLeftOpen() {
  return leftOpen.load();
}

void SoundOutput::keep(Feed* feed) {
  // Never freed: SDL's thread may still call with it however late.
  static auto* const kept = new std::vector<Feed*>;
  static std::mutex keptLock;
  const std::lock_guard guard(keptLock);
  kept->push_back(feed);
}

void SoundOutput::closeCard(SDL_AudioDeviceID device, Feed* feed) {
  // Given a moment; a card that takes longer is left to close by itself,
  // its feed kept for the calls it may still make.
  if (closeWithin(device, kCloseLimit)) {
    delete feed;
  } else {
    keep(feed);
  }
}

void SoundOutput::cutOff() {
  {
    const std::lock_guard guard(feed_->lock);
    feed_->connected = false;
  }
  port_.setSpeakerSink(nullptr);
  state_ = State::CutOff;
}

uint64_t SoundOutput::heardBehind() const {
  if (state_ != State::Playing || feed_ == nullptr) return 0;
  const auto rate = static_cast<uint64_t>(rate_);
  const auto lag = static_cast<uint64_t>(SpeakerSynth::kKernelHalfWidth);
  const auto buffer = static_cast<uint64_t>(feed_->bufferSamples.load());
  // When the card asks, it starts on the buffer handed last time: the one
  // just filled follows it. From then on the sound moves on in real time.
  const uint64_t queued = (2 * buffer + lag) * pc::kPitInputHz / rate;
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(
      Steady::duration(steadyNow() - feed_->lastFill.load()));
  const uint64_t played =
      static_cast<uint64_t>(std::max<int64_t>(since.count(), 0)) * pc::kPitInputHz / 1'000'000u;
  const uint64_t floor = lag * pc::kPitInputHz / rate;
  return played >= queued - floor ? floor : queued - played;
}

void SoundOutput::restWhenQuiet(std::chrono::milliseconds quiet, std::function<void()> wanted) {
  restAfter_ = quiet;
  wanted_ = std::move(wanted);
  // A card still opening from the start says so once it is open.
  if (opening_ != nullptr) {
    const std::lock_guard guard(opening_->lock);
    opening_->wake = wanted_;
  }
}

bool SoundOutput::quietEnoughToRest() const {
  if (restAfter_.count() <= 0 || !port_.timerSlow()) return false;
  const uint64_t now = port_.now();
  const uint64_t quiet = static_cast<uint64_t>(restAfter_.count()) * pc::kPitInputHz / 1000u;
  const uint64_t last = std::max(feed_->lastEdge.load(std::memory_order_relaxed), feed_->baseClock);
  return now >= last && now - last >= quiet;
}

void SoundOutput::rest(std::unique_lock<std::mutex>& held) {
  Feed* card = feed_;
  const SDL_AudioDeviceID device = device_;
  auto* resting = new Feed(port_);
  resting->connected = false;
  resting->restHigh = card->synth->high();
  card->connected = false;
  held.unlock();
  // The first edge from here on makes a synthesiser whose stream starts at
  // that edge, the line having rested where it was, and asks for the card.
  const int rate = rate_;
  port_.setSpeakerSink([resting, rate, wanted = wanted_](uint64_t clock, bool high) {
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
  port_.driveTimeByRealClock();
  feed_ = resting;
  device_ = 0;
  state_ = State::Resting;
  closeCard(device, card);
}

void SoundOutput::wakeIfWanted() {
  if (opening_ == nullptr) {
    // Opened on a thread of its own: a sound server slow to answer holds
    // neither the window nor the program, whose time runs on meanwhile.
    if (feed_->wanted.load()) beginOpening(rate_);
    return;
  }
  {
    const std::lock_guard guard(opening_->lock);
    if (!opening_->done) return;
  }
  takeOpenedCard();
}

void SoundOutput::endRest() {
  port_.setSpeakerSink(nullptr);
  Feed* feed = feed_;
  feed_ = nullptr;
  state_ = State::CutOff;
  if (opening_ != nullptr) {
    SDL_AudioDeviceID device = 0;
    bool abandoned = false;
    {
      const std::lock_guard guard(opening_->lock);
      // Still opening: the opening thread closes the card and frees the feed.
      abandoned = opening_->abandoned = !opening_->done;
      device = opening_->device;
    }
    opening_.reset();
    if (abandoned) return;
    if (device != 0) {
      closeCard(device, feed);
      return;
    }
  }
  delete feed;
}

void SoundOutput::checkDevice() {
  if (state_ == State::Resting || state_ == State::Opening) {
    wakeIfWanted();
    return;
  }
  if (state_ != State::Playing) return;
  if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    // The card is gone; SDL's thread still calls back, at its own pace, so
    // it can be closed.
    cutOff();
    closeCard(device_, feed_);
    feed_ = nullptr;
    device_ = 0;
    state_ = State::Closed;
  } else {
    // A callback under way is no stall; one that has not come for too long
    // is, and the feed is disconnected before it can come.
    std::unique_lock callbackDone(feed_->lock, std::try_to_lock);
    if (!callbackDone.owns_lock()) return;
    const auto quiet = Steady::duration(steadyNow() - feed_->lastCall.load());
    if (quiet < kStallLimit) {
      if (quietEnoughToRest()) rest(callbackDone);
      return;
    }
    feed_->connected = false;
    callbackDone.unlock();
    port_.setSpeakerSink(nullptr);
    stalled_ = true;
    leftOpen.fetch_add(1);
    state_ = State::CutOff;
  }
  std::fprintf(stderr, "%s: the sound output stopped working; playing on silently\n", program_);
  port_.driveTimeByRealClock();
}

void SoundOutput::handTimeToClock() {
  if (state_ == State::Resting || state_ == State::Opening) {
    endRest();
    return;
  }
  if (state_ != State::Playing) return;
  cutOff();
  port_.driveTimeByRealClock();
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
