#include "host/sdl/sdl_audio.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/sound/speaker_synth.hpp"

namespace host {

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
  std::unique_ptr<SpeakerSynth> synth;
  uint64_t baseClock = 0;
  uint64_t samplesOut = 0;  // samples handed to the card so far
  std::vector<int16_t> pending;
};

SoundOutput::SoundOutput(pc::HostPort& port, const char* program) : port_(port), program_(program) {
  feed_ = new Feed(port_);
  // Made before the card opens: SDL's thread plays silence from the opening
  // until the card is started below, so that time is kept short.
  feed_->synth = std::make_unique<SpeakerSynth>(kRate);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &SoundOutput::callback;
    want.userdata = feed_;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ != 0) rate_ = have.freq;
  }
  if (device_ == 0) {
    delete feed_;
    feed_ = nullptr;
    std::fprintf(stderr, "%s: no sound output (%s); playing silently\n", program_, SDL_GetError());
    port_.driveTimeByRealClock();
    return;
  }
  // The device opens paused: nothing calls back before the feed is ready.
  Feed* feed = feed_;
  if (rate_ != kRate) feed->synth = std::make_unique<SpeakerSynth>(rate_);
  feed->baseClock = port_.now();
  feed->lastCall = steadyNow();
  port_.setSpeakerSink([feed](uint64_t clock, bool high) {
    feed->synth->edge(clock >= feed->baseClock ? clock - feed->baseClock : 0, high);
  });
  port_.driveTimeBySound();
  state_ = State::Playing;
  SDL_PauseAudioDevice(device_, 0);
}

SoundOutput::~SoundOutput() {
  if (state_ == State::Playing) cutOff();
  if (device_ != 0) {
    // A stalled card is not closed: closing waits for its thread.
    if (stalled_) {
      keep(feed_);
    } else {
      closeCard();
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

void SoundOutput::closeCard() {
  // Given a moment; a card that takes longer is left to close by itself,
  // its feed kept for the calls it may still make.
  if (closeWithin(device_, kCloseLimit)) {
    delete feed_;
  } else {
    keep(feed_);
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
  const auto lag = static_cast<uint64_t>(feed_->synth->latencySamples());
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

void SoundOutput::checkDevice() {
  if (state_ != State::Playing) return;
  if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    // The card is gone; SDL's thread still calls back, at its own pace, so
    // it can be closed.
    cutOff();
    closeCard();
    feed_ = nullptr;
    device_ = 0;
    state_ = State::Closed;
  } else {
    // A callback under way is no stall; one that has not come for too long
    // is, and the feed is disconnected before it can come.
    std::unique_lock callbackDone(feed_->lock, std::try_to_lock);
    if (!callbackDone.owns_lock()) return;
    const auto quiet = Steady::duration(steadyNow() - feed_->lastCall.load());
    if (quiet < kStallLimit) return;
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
