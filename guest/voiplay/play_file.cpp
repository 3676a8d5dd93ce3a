#include "guest/voiplay/play_file.hpp"

#include <algorithm>
#include <cstdio>

#include "digitize/vpmod.hpp"
#include "lib/voice/voice_time.hpp"
#include "platform/api/voice_format.hpp"

namespace voiplay {

using malvix::voice::timeOf;

namespace {

using namespace malvix;  // NOLINT(google-build-using-namespace): the player's own names

// The largest file DOS presents: a signed long's 2^31 - 1 bytes.
constexpr int32_t kLargestDosFile = 0x7FFFFFFF;

// The player stops at the first byte of the ring not yet refilled, as it
// stops at the end of a file: the bytes there were played a lap ago.
void Guard() {
  pc::disable();
  malvix::vpmod::STOP_PTR = malvix::vpmod::FILL_PTR.load();
  pc::enable();
}

// Installs the speaker player, removed again at the program's end.
void installPlayer() {
  if (PVOICE_INIT() != 0) {
    std::fprintf(stderr, "voiplay: the speaker player cannot be installed\n");
    pc::exit(1);
  }
  pc::atexit([] { PVOICE_CLEANUP(); });
}

// The file's size as DOS reads it, said when DOS cuts it; an empty file
// ends the program.
uint32_t dosSize(const Playback& p) {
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
  return size;
}

// The range's end, within what DOS reads of the file: an end past it stops
// at it, as SoX's trim stops. A range that does not start in the file ends
// the program.
uint32_t rangeEnd(const Playback& p, uint32_t size) {
  std::optional<uint64_t> to = p.to;
  if (to && *to > size && p.from < size) {
    std::fputs(malvix::voice::pastEndLine("voiplay", p.given.to, p.name, size).c_str(), stderr);
    to = size;
  }
  if (p.from >= to.value_or(size) || to.value_or(0) > size) {
    std::fputs(malvix::voice::badRangeLine("voiplay", p.given, p.name, size).c_str(), stderr);
    pc::exit(1);
  }
  return static_cast<uint32_t>(to.value_or(size));
}

// The range [p.from, total) streamed through the ring in far memory, its
// progress shown as it plays.
class Player {
 public:
  Player(const Playback& p, uint32_t total)
      : p_(p), total_(total), before_(static_cast<uint32_t>(p.from)) {
    ring_ = farmalloc(kRingBytes);
    status_ = farmalloc(8);
    if (ring_ == FarPtr{} || status_ == FarPtr{}) {
      std::fprintf(stderr, "voiplay: not enough memory for the ring\n");
      pc::exit(1);
    }
    position_ = FarPtr{static_cast<uint16_t>(status_.off + 4), status_.seg};
  }

  // Plays to the range's end and ends the line.
  void run() {
    start();
    while (!turn()) {
      kbhit();  // lets DOS notice Ctrl-C
      delay(kRefillEveryMs);
    }
    endLine();
  }

 private:
  // The player's status word and the bytes it has played since its start.
  std::pair<uint16_t, uint32_t> played() const {
    const uint16_t word = PVOICE_STATUS(status_, position_);
    HugePtr s(status_);
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | s[i];
    return std::pair{word, n};
  }

  // The time played of the range and the range's length, whatever --from
  // is: `bytes` counts from the file's start.
  void show(uint32_t bytes) {
    if (p_.progress) {
      const uint32_t ofRange = std::min(bytes, total_) - static_cast<uint32_t>(p_.from);
      shown_ = ofRange;
      p_.progress("\r" + p_.name + "  " + timeOf(ofRange) + " / " +
                  timeOf(total_ - static_cast<uint32_t>(p_.from)) + " ");
    }
  }
  // The line ends once the whole range has played; else it is erased, and
  // why it stopped takes its place.
  void endLine() const {
    if (p_.progress) p_.progress("\n");
  }
  void eraseLine() const {
    if (p_.progress) p_.progress(kEraseLine);
  }

  // Starts the player at `before_`: at --from, and again from where it
  // stopped when the ring was not refilled in time.
  void start() const {
    lseek(p_.handle, static_cast<int32_t>(before_), SEEK_SET);
    const int16_t code =
        PVOICE_START(ring_, kRingBytes, 1, static_cast<uint16_t>(p_.handle), total_ - before_, 0);
    if (code != 0) {
      std::fprintf(stderr, "voiplay: cannot read %s (the player answered %d)\n", p_.name.c_str(),
                   code);
      pc::exit(1);
    }
    Guard();
  }

  // One look at the player: the ring refilled, or a stop past the range's
  // end (true) or short of it, from where it plays on.
  bool turn() {
    const auto [word, bytes] = played();
    show(before_ + bytes + 1);
    if ((word & 2) != 0) {
      refill(bytes);
    } else if ((word & 1) == 0) {
      // The player has stopped, at the end or at a byte the ring lacked. It
      // stops without counting on, so the count read now is final.
      const uint32_t heard = before_ + played().second + 1;
      if (heard >= total_) {
        if (shown_ != total_ - p_.from) show(heard);  // the whole range, played
        return true;
      }
      eraseLine();
      std::fprintf(stderr, "voiplay: reading %s fell behind at %s; playing on from there\n",
                   p_.name.c_str(), timeOf(heard).c_str());
      before_ = heard;
      start();
    }
    return false;
  }

  // The ring topped up from the file, `bytes` having played.
  void refill(uint32_t bytes) const {
    if (PVOICE_CATCHUP() != 0) {
      PVOICE_STOP();
      eraseLine();
      std::fprintf(stderr, "voiplay: cannot read %s after %s\n", p_.name.c_str(),
                   timeOf(before_ + bytes).c_str());
      pc::exit(1);
    }
    Guard();
  }

  const Playback& p_;
  const uint32_t total_;
  FarPtr ring_, status_, position_;
  // Bytes played before the player's latest start, counted from the file's
  // start.
  uint32_t before_;
  uint32_t shown_ = 0;  // the range's bytes the last line counted
};

}  // namespace

void play(const Playback& p) {
  installPlayer();
  Player(p, rangeEnd(p, dosSize(p))).run();
  pc::exit(0);
}

}  // namespace voiplay
