// A rate as SoX takes it: a number of Hz, "48000", or of kHz with a k,
// "48k", "44.1k", "22.05k".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace malvix::cli {

// The rate `text` gives in whole Hz, or nothing when it is not a rate or
// not a whole number of Hz ("44.1", "44.1005k").
std::optional<uint64_t> parseHertz(std::string_view text);

}  // namespace malvix::cli
