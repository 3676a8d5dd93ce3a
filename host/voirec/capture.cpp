#include "host/voirec/capture.hpp"

#include <cstdlib>
#include <cstring>

#include "host/sound/library_messages.hpp"
#include "host/sound/quiet_alsa.hpp"

namespace voirec {

namespace {

// Samples a callback hands over: 1,024 at 48 kHz is 21 ms, well inside the
// latency the recording keeps to.
constexpr Uint16 kBufferSamples = 1024;

void silentLog(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

bool Capture::startAudio(std::string& error) {
  host::quietAlsa();
  // The disk driver's banner and SDL's own complaints are for finding out
  // why, as ALSA's are: MALVIX_DEBUG=1 lets them through.
  // Read before SDL starts a thread, on the main thread alone.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  if (!host::librariesMaySpeak(std::getenv(host::kDebugVariable))) {
    SDL_LogSetOutputFunction(silentLog, nullptr);
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  error = SDL_GetError();
  return false;
}

std::vector<std::string> Capture::deviceNames() {
  std::vector<std::string> names;
  const int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i) {
    if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
  }
  return names;
}

Capture::~Capture() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool Capture::open(const std::string& device, int rate, std::string& error) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, &have, 0);
  if (device_ == 0) {
    error = SDL_GetError();
    if (error.empty()) error = "no such device";
    return false;
  }
  rate_ = have.freq;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void Capture::fill(void* self, uint8_t* stream, int len) {
  auto& capture = *static_cast<Capture*>(self);
  const std::size_t count = static_cast<std::size_t>(len) / sizeof(float);
  {
    const std::lock_guard<std::mutex> hold(capture.lock_);
    const std::size_t at = capture.queue_.size();
    capture.queue_.resize(at + count);
    std::memcpy(capture.queue_.data() + at, stream, count * sizeof(float));
  }
  capture.arrived_.notify_one();
}

void Capture::take(std::vector<float>& out, std::chrono::milliseconds wait) {
  out.clear();
  std::unique_lock<std::mutex> hold(lock_);
  arrived_.wait_for(hold, wait, [this] { return !queue_.empty(); });
  out.swap(queue_);
}

bool Capture::lost() const {
  return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

}  // namespace voirec
