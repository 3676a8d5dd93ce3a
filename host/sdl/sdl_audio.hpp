// The machine's speaker through the sound card. The sound card's clock
// drives the machine's virtual time: each buffer the card asks for advances
// the time by exactly its length, runs the timer ticks that fall into it and
// turns the speaker's edges into band-limited PCM. Without a sound card the
// machine runs on a timer thread instead and the program plays silently; a
// sound card that stops working hands the time over to such a thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/sound/speaker_synth.hpp"
#include "platform/host_port.hpp"

namespace host {

class SoundOutput {
 public:
  static constexpr int kRate = 48000;
  // Samples a buffer of the sound card holds: about 10.7 ms at 48 kHz.
  static constexpr int kBufferSamples = 512;

  // `program` names the program in the lines it writes on standard error.
  explicit SoundOutput(pc::HostPort& port, const char* program = "malvix");
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  bool playing() const { return device_ != 0; }
  int rate() const { return rate_; }

  // Looks whether the sound card still plays. When it has stopped (removed,
  // or its driver failed), SDL goes on calling for samples at a rate of its
  // own reckoning that nobody hears; the card is closed instead and the
  // machine goes on silently on a timer thread from the time the card last
  // reached. The host calls this regularly, from one thread.
  void checkDevice();

 private:
  void closeDevice();
  static void callback(void* self, Uint8* stream, int bytes);
  void fill(int16_t* out, std::size_t samples);

  pc::HostPort& port_;
  const char* program_;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = kRate;
  std::unique_ptr<SpeakerSynth> synth_;
  uint64_t baseClock_ = 0;
  uint64_t samplesOut_ = 0;  // samples handed to the card so far
  std::vector<int16_t> pending_;
};

}  // namespace host
