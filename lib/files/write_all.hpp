// Writing a whole buffer to a descriptor, however many writes it takes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace malvix::files {

// All of `data` to `fd`, again after an interrupted or partial write; false
// with `error` set (errno's text, EIO's for a write that wrote nothing) when
// a write fails.
bool writeAll(int fd, std::span<const std::uint8_t> data, std::string& error);

}  // namespace malvix::files
