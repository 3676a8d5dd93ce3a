#include "host/sdl/sdl_audio.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace host {

SoundOutput::SoundOutput(pc::HostPort& port, const char* program) : port_(port), program_(program) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &SoundOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ != 0) rate_ = have.freq;
  }
  if (device_ == 0) {
    std::fprintf(stderr, "%s: no sound output (%s); playing silently\n", program_, SDL_GetError());
    port_.driveTimeByRealClock();
    return;
  }
  synth_ = std::make_unique<SpeakerSynth>(rate_);
  baseClock_ = port_.now();
  port_.setSpeakerSink([this](uint64_t clock, bool high) {
    synth_->edge(clock >= baseClock_ ? clock - baseClock_ : 0, high);
  });
  port_.driveTimeBySound();
  SDL_PauseAudioDevice(device_, 0);
}

SoundOutput::~SoundOutput() {
  if (device_ != 0) closeDevice();
  port_.stopTimeThread();
}

void SoundOutput::closeDevice() {
  // Closing waits for SDL's audio thread: the callback is not running any
  // more afterwards, and nothing else advances the time until told to.
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  port_.setSpeakerSink(nullptr);
}

void SoundOutput::checkDevice() {
  if (device_ == 0 || SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) return;
  closeDevice();
  std::fprintf(stderr, "%s: the sound output stopped working; playing on silently\n", program_);
  port_.driveTimeByRealClock();
}

void SoundOutput::callback(void* self, Uint8* stream, int bytes) {
  static_cast<SoundOutput*>(self)->fill(reinterpret_cast<int16_t*>(stream),
                                        static_cast<std::size_t>(bytes) / sizeof(int16_t));
}

void SoundOutput::fill(int16_t* out, std::size_t samples) {
  // Advance the machine to the end of this buffer (and the synthesiser's
  // lag beyond it), then take the samples that are complete.
  if (pending_.size() < samples) {
    const uint64_t want = samplesOut_ + samples + static_cast<uint64_t>(synth_->latencySamples());
    const uint64_t clock = want * pc::kPitInputHz / static_cast<uint64_t>(rate_);
    port_.advanceTimeTo(baseClock_ + clock);
    synth_->render(clock, pending_);
  }
  const std::size_t n = std::min(samples, pending_.size());
  std::memcpy(out, pending_.data(), n * sizeof(int16_t));
  std::fill(out + n, out + samples, int16_t{0});
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
  samplesOut_ += samples;
}

}  // namespace host
