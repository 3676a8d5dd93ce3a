// The tools' lines about a range of a voice file, in the terms the user
// gave it in: a range given as times is told as times and the file's
// length as how long it lasts; one given in samples or bytes, in those.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/voice/voice_time.hpp"

namespace malvix::voice {

// --from and --to as the user wrote them; empty when not given.
struct GivenRange {
  std::string from, to;
};

// `bytes` of a voice file in `unit`: "0:04.730", "78392 samples",
// "9799 bytes".
std::string amountIn(PositionUnit unit, uint64_t bytes);

// How long `bytes` of a voice file are, in `unit`: "lasts 0:04.730",
// "has 78392 samples", "has 9799 bytes".
std::string lengthIn(PositionUnit unit, uint64_t bytes);

// "TOOL: bad range: FROM to TO of NAME, which LENGTH\n": FROM and TO as
// given ("the start", "the end" when not), the length in the unit of
// --from, or of --to when --from was not given; without it when the length
// is not known.
std::string badRangeLine(std::string_view tool, const GivenRange& range, std::string_view name,
                         std::optional<uint64_t> bytes);

// "TOOL: --to is past the end of NAME (LENGTH); stopping there\n", the
// length in --to's unit.
std::string pastEndLine(std::string_view tool, std::string_view to, std::string_view name,
                        uint64_t bytes);

}  // namespace malvix::voice
