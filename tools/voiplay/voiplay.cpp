// voiplay FILE: plays a voice file of any length through the sound card, by
// streaming it through a ring in the virtual PC's far memory with the
// speaker player's file mode.
#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "digitize/vpmod.hpp"
#include "host/process/standard_descriptors.hpp"
#include "host/sdl/sdl_audio.hpp"
#include "host/sdl/termination_signals.hpp"
#include "malvix/display/display.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/api/voice_format.hpp"
#include "platform/machine.hpp"

namespace {

// 32 KiB of ring hold 15.8 s of sound; the player tops it up every 50 ms.
constexpr uint32_t kRingBytes = 32768;
constexpr unsigned kRefillEveryMs = 50;

std::string fileName;
int16_t fileHandle = -1;
bool showProgress = false;

// "m:ss.sss", as the editor shows times.
std::string Time_Of(uint32_t bytes) {
  const auto bits = static_cast<int32_t>(bytes * pc::kVoiceSamplesPerByte);
  char s[32];
  std::snprintf(s, sizeof s, "%u:%06.3f", malvix::Bits_To_Minutes(bits),
                static_cast<double>(malvix::Bits_To_Seconds(bits)));
  return s;
}

void Progress(uint32_t played, uint32_t total) {
  if (!showProgress) return;
  std::printf("\r%s  %s / %s ", fileName.c_str(), Time_Of(played).c_str(), Time_Of(total).c_str());
  std::fflush(stdout);
}

void Cleanup_At_Exit() {
  malvix::PVOICE_CLEANUP();
}

// The player, on the virtual PC: the calling protocol of the file mode.
void Play() {
  using namespace malvix;  // NOLINT(google-build-using-namespace): the player's own names
  if (PVOICE_INIT() != 0) {
    std::fprintf(stderr, "voiplay: the speaker player cannot be installed\n");
    pc::exit(1);
  }
  pc::atexit(Cleanup_At_Exit);
  const int32_t length = lseek(fileHandle, 0, SEEK_END);
  lseek(fileHandle, 0, SEEK_SET);
  if (length <= 0) {
    std::fprintf(stderr, "voiplay: %s is empty\n", fileName.c_str());
    pc::exit(1);
  }
  const FarPtr ring = farmalloc(kRingBytes);
  const FarPtr status = farmalloc(8);
  if (ring == FarPtr{} || status == FarPtr{}) {
    std::fprintf(stderr, "voiplay: not enough memory for the ring\n");
    pc::exit(1);
  }
  const FarPtr position{static_cast<uint16_t>(status.off + 4), status.seg};
  auto played = [&] {
    const uint16_t word = PVOICE_STATUS(status, position);
    HugePtr p(status);
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | p[i];
    return std::pair{word, n};
  };

  const int16_t code = PVOICE_START(ring, kRingBytes, 1, static_cast<uint16_t>(fileHandle),
                                    static_cast<uint32_t>(length), 0);
  if (code != 0) {
    std::fprintf(stderr, "voiplay: cannot read %s (the player answered %d)\n", fileName.c_str(),
                 code);
    pc::exit(1);
  }
  const auto total = static_cast<uint32_t>(length);
  for (;;) {
    const auto [word, bytes] = played();
    Progress(bytes + 1, total);
    if ((word & 2) == 0) {
      if ((word & 1) == 0) break;  // the last byte has played
    } else if (PVOICE_CATCHUP() != 0) {
      PVOICE_STOP();
      if (showProgress) std::printf("\n");
      std::fprintf(stderr, "voiplay: cannot read %s after %s\n", fileName.c_str(),
                   Time_Of(bytes).c_str());
      pc::exit(1);
    }
    kbhit();  // lets DOS notice Ctrl-C
    delay(kRefillEveryMs);
  }
  if (showProgress) std::printf("\n");
  pc::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  host::openMissingStandardDescriptors();
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    const auto perSecond = static_cast<unsigned>(std::lround(pc::kVoiceSampleRate));
    std::fprintf(
        argc == 2 ? stdout : stderr,
        "usage: voiplay FILE\n"
        "Plays a voice file (1-bit samples, %u,%03u a second, most significant bit first)\n"
        "through the sound card as a PC speaker would. Ctrl-C stops it.\n",
        perSecond / 1000, perSecond % 1000);
    return argc == 2 ? 0 : 2;
  }
  fileName = argv[1];
  showProgress = isatty(STDOUT_FILENO) != 0;

  pc::Machine machine;
  pc::HostPort port(machine);
  malvix::Reset_Program();
  const auto adopted = port.adoptHostFile(fileName);
  if (!adopted.ok()) {
    std::fprintf(stderr, "voiplay: cannot open %s: %s\n", fileName.c_str(),
                 adopted.error() == pc::kErrFileNotFound ? "no such file" : "not a readable file");
    return 1;
  }
  fileHandle = static_cast<int16_t>(adopted.value());

  host::catchTerminationSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  int status;
  {
    host::SoundOutput sound(port, "voiplay");
    std::atomic<bool> done{false};
    // Ctrl-C reaches the program as Ctrl-Break does: the player puts the
    // timer back before the program ends. Its time then runs on without the
    // sound card, so that the program ends at its next DOS call whatever
    // the card does. A sound card that stops working or stalls is noticed
    // here too, and the recording plays on silently.
    std::thread watcher([&] {
      while (!done) {
        if (host::forwardPendingSignal(port)) sound.handTimeToClock();
        sound.checkDevice();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    status = port.run(Play);
    done = true;
    watcher.join();
    // Let the sound card play out what it holds.
    if (status == 0 && sound.playing()) SDL_Delay(100);
  }
  if (status > 128 && showProgress) std::printf("\n");
  host::quitSdl();
  host::endAtOnceIfCardsLeftOpen(status);
  return status;
}
