// A count and its noun, in the plural unless the count is one: "1 byte",
// "2 bytes", "0 bytes".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace malvix::cli {

inline std::string counted(uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace malvix::cli
