// Writes what the machine's screen shows as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// `pixels` are 0x00RRGGBB, `width` x `height`. False when the file cannot
// be written.
bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height);

}  // namespace host
