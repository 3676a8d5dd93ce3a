// voiplay FILE: plays a voice file of any length through the sound card, by
// streaming it through a ring in the virtual PC's far memory with the
// speaker player's file mode (play_file.hpp).
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "host/process/standard_descriptors.hpp"
#include "host/sdl/sdl_audio.hpp"
#include "host/sdl/termination_signals.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/api/voice_format.hpp"
#include "platform/machine.hpp"
#include "tools/voiplay/play_file.hpp"
#include "tools/voiplay/status_line.hpp"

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
  voiplay::Playback playback;
  playback.name = argv[1];
  // Progress shows on a terminal only, and never holds up the sound.
  const voiplay::StatusLine line(STDOUT_FILENO);
  if (line.shown()) playback.progress = [&line](std::string_view text) { line.write(text); };

  pc::Machine machine;
  pc::HostPort port(machine);
  malvix::Reset_Program();
  const auto adopted = port.adoptHostFile(playback.name);
  if (!adopted.ok()) {
    std::fprintf(stderr, "voiplay: cannot open %s: %s\n", playback.name.c_str(),
                 adopted.error() == pc::kErrFileNotFound ? "no such file" : "not a readable file");
    return 1;
  }
  playback.handle = static_cast<int16_t>(adopted.value());
  struct stat st {};
  if (stat(playback.name.c_str(), &st) == 0) playback.hostBytes = static_cast<uint64_t>(st.st_size);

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
    status = port.run([&playback] { voiplay::play(playback); });
    done = true;
    watcher.join();
    // Let the sound card play out what it holds.
    if (status == 0 && sound.playing()) SDL_Delay(100);
  }
  if (status > 128) line.write("\n");
  host::quitSdl();
  host::endAtOnceIfCardsLeftOpen(status);
  return status;
}
