// voiplay's player on the virtual PC: a voice file of any length streamed
// through a ring in far memory with the speaker player's file mode, its
// progress shown as the editor shows times.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/voice/range_words.hpp"

namespace voiplay {

// The ring: 32 KiB hold 15.8 s of sound; it is topped up every 50 ms.
inline constexpr uint32_t kRingBytes = 32768;
inline constexpr unsigned kRefillEveryMs = 50;

// Back to the line's start and the line erased.
inline constexpr const char* kEraseLine = "\r\x1B[K";

struct Playback {
  std::string name;        // the file's name, in messages
  int16_t handle = -1;     // its DOS handle, at its start
  uint64_t hostBytes = 0;  // its size on the host, which DOS may cut
  // The bytes to play: [from, to), to the end without `to`.
  uint64_t from = 0;
  std::optional<uint64_t> to;
  malvix::voice::GivenRange given;  // --from and --to as written, for messages
  // Where the progress line goes, a whole line each time ("\r" first, "\n"
  // once the range has played, kEraseLine when playing stops short of its
  // end); null: nowhere. It must not wait: the ring's refills wait for it.
  std::function<void(std::string_view)> progress;
};

// Plays the file's bytes [from, to) on the machine's program thread (the
// entry of HostPort::run) and ends the program: status 0 when the last byte
// has played, 1 when the file is empty or cannot be read or the range does
// not start in the file; a range that ends past the file's end stops there,
// with a warning. Its progress shows the time played of the range and the
// range's length, at the player's rate (lib/voice/voice_time.hpp). When the ring is not
// refilled in time the player stops at the first byte it lacks, rather than
// play again what the ring held before; a line on standard error says so,
// and the file plays on from that byte.
void play(const Playback& playback);

}  // namespace voiplay
