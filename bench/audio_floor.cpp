// audio_floor: what a sound card open for playing costs any program, the
// floor under Malvix's share of a core while it plays. It opens SDL's audio
// as Malvix does (its rate, 16-bit mono, buffers of SAMPLES, by default
// Malvix's own size), hands it silence from its callback for SECONDS
// (default 10), and prints its own share of a core over that time.
//
//   audio_floor [SECONDS [SAMPLES]]
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/sound/sound_output.hpp"

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  using host::SoundOutput;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int samples = argc > 2 ? std::atoi(argv[2]) : SoundOutput::kBufferSamples;
  if (!(seconds > 0) || samples < SoundOutput::kFewestBufferSamples ||
      samples > SoundOutput::kMostBufferSamples) {
    std::fprintf(stderr, "usage: audio_floor [SECONDS [SAMPLES]]\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "audio_floor: no audio (%s)\n", SDL_GetError());
    return 1;
  }
  SDL_AudioSpec want{};
  want.freq = SoundOutput::kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(samples);
  want.callback = [](void*, Uint8* stream, int bytes) {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
  };
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    std::fprintf(stderr, "audio_floor: no sound card (%s)\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_PauseAudioDevice(device, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double before = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double used = cpuSeconds() - before;
  std::printf("%.2f %% of a core\n", used / seconds * 100.0);
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  return 0;
}
