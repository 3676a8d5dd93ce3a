#include "guest/voiplay/play_file.hpp"

#include <algorithm>
#include <cstdio>

#include "digitize/vpmod.hpp"
#include "lib/voice/voice_time.hpp"
#include "platform/api/voice_format.hpp"

namespace voiplay {

using malvix::tools::timeOf;

namespace {

// The largest file DOS presents: a signed long's 2^31 - 1 bytes.
constexpr int32_t kLargestDosFile = 0x7FFFFFFF;

// The player stops at the first byte of the ring not yet refilled, as it
// stops at the end of a file: the bytes there were played a lap ago.
void Guard() {
  pc::disable();
  malvix::vpmod::STOP_PTR = malvix::vpmod::FILL_PTR.load();
  pc::enable();
}

}  // namespace

void play(const Playback& p) {
  using namespace malvix;  // NOLINT(google-build-using-namespace): the player's own names
  if (PVOICE_INIT() != 0) {
    std::fprintf(stderr, "voiplay: the speaker player cannot be installed\n");
    pc::exit(1);
  }
  pc::atexit([] { PVOICE_CLEANUP(); });
  const int32_t length = lseek(p.handle, 0, SEEK_END);
  lseek(p.handle, 0, SEEK_SET);
  if (length <= 0) {
    std::fprintf(stderr, "voiplay: %s is empty\n", p.name.c_str());
    pc::exit(1);
  }
  const auto size = static_cast<uint32_t>(length);
  if (length == kLargestDosFile && p.hostBytes > size) {
    std::fprintf(
        stderr, "voiplay: %s holds %llu bytes, more than DOS reads; playing its first %u (%s)\n",
        p.name.c_str(), static_cast<unsigned long long>(p.hostBytes), size, timeOf(size).c_str());
  }
  // The range, within what DOS reads of the file: an end past it stops at
  // it, as SoX's trim stops.
  std::optional<uint64_t> to = p.to;
  if (to && *to > size && p.from < size) {
    std::fputs(malvix::tools::pastEndLine("voiplay", p.given.to, p.name, size).c_str(), stderr);
    to = size;
  }
  if (p.from >= to.value_or(size) || to.value_or(0) > size) {
    std::fputs(malvix::tools::badRangeLine("voiplay", p.given, p.name, size).c_str(), stderr);
    pc::exit(1);
  }
  const auto total = static_cast<uint32_t>(to.value_or(size));
  const FarPtr ring = farmalloc(kRingBytes);
  const FarPtr status = farmalloc(8);
  if (ring == FarPtr{} || status == FarPtr{}) {
    std::fprintf(stderr, "voiplay: not enough memory for the ring\n");
    pc::exit(1);
  }
  const FarPtr position{static_cast<uint16_t>(status.off + 4), status.seg};
  auto played = [&] {
    const uint16_t word = PVOICE_STATUS(status, position);
    HugePtr s(status);
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | s[i];
    return std::pair{word, n};
  };
  // The time played of the range and the range's length, whatever
  // --from is: `bytes` counts from the file's start.
  uint32_t shown = 0;  // the range's bytes the last line counted
  auto show = [&](uint32_t bytes) {
    if (p.progress) {
      const uint32_t ofRange = std::min(bytes, total) - static_cast<uint32_t>(p.from);
      shown = ofRange;
      p.progress("\r" + p.name + "  " + timeOf(ofRange) + " / " +
                 timeOf(total - static_cast<uint32_t>(p.from)) + " ");
    }
  };
  // The line ends once the whole range has played; else it is erased, and
  // why it stopped takes its place.
  auto endLine = [&] {
    if (p.progress) p.progress("\n");
  };
  auto eraseLine = [&] {
    if (p.progress) p.progress(kEraseLine);
  };

  // Bytes played before the player's latest start, counted from the file's
  // start: it starts at `from`, and again from where it stopped when the
  // ring was not refilled in time.
  auto before = static_cast<uint32_t>(p.from);
  auto start = [&] {
    lseek(p.handle, static_cast<int32_t>(before), SEEK_SET);
    const int16_t code =
        PVOICE_START(ring, kRingBytes, 1, static_cast<uint16_t>(p.handle), total - before, 0);
    if (code != 0) {
      std::fprintf(stderr, "voiplay: cannot read %s (the player answered %d)\n", p.name.c_str(),
                   code);
      pc::exit(1);
    }
    Guard();
  };
  start();
  for (;;) {
    const auto [word, bytes] = played();
    show(before + bytes + 1);
    if ((word & 2) != 0) {
      if (PVOICE_CATCHUP() != 0) {
        PVOICE_STOP();
        eraseLine();
        std::fprintf(stderr, "voiplay: cannot read %s after %s\n", p.name.c_str(),
                     timeOf(before + bytes).c_str());
        pc::exit(1);
      }
      Guard();
    } else if ((word & 1) == 0) {
      // The player has stopped, at the end or at a byte the ring lacked. It
      // stops without counting on, so the count read now is final.
      const uint32_t heard = before + played().second + 1;
      if (heard >= total) {
        if (shown != total - p.from) show(heard);  // the whole range, played
        break;
      }
      eraseLine();
      std::fprintf(stderr, "voiplay: reading %s fell behind at %s; playing on from there\n",
                   p.name.c_str(), timeOf(heard).c_str());
      before = heard;
      start();
    }
    kbhit();  // lets DOS notice Ctrl-C
    delay(kRefillEveryMs);
  }
  endLine();
  pc::exit(0);
}

}  // namespace voiplay
