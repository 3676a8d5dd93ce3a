// A capture device through SDL's audio (PulseAudio, PipeWire, ALSA, or the
// disk driver in the tests): mono 32-bit float at the rate asked for, the
// samples handed from SDL's thread to the recording's through a queue.
#pragma once

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace voirec {

class Capture {
 public:
  // Starts SDL's audio; false with `error` set when it cannot start.
  static bool startAudio(std::string& error);
  // The capture devices' names, as --device takes them.
  static std::vector<std::string> deviceNames();

  Capture() = default;
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // Opens `device` (empty: the default) at `rate` and starts it; false
  // with `error` set, in the user's words, when it does not open.
  bool open(const std::string& device, int rate, std::string& error);
  // The rate the device captures at (the one asked for: SDL converts).
  int rate() const { return rate_; }
  // Moves what was captured since the last call to `out` (emptied first),
  // waiting up to `wait` for something.
  void take(std::vector<float>& out, std::chrono::milliseconds wait);
  // Whether the device has gone (unplugged, or its server ended).
  bool lost() const;

 private:
  // SDL's capture callback (an SDL_AudioCallback: Uint8 is uint8_t).
  static void fill(void* self, uint8_t* stream, int len);

  SDL_AudioDeviceID device_ = 0;
  int rate_ = 0;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<float> queue_;
};

}  // namespace voirec
