// The encodings wav2voi --compare and the intelligibility benchmark set
// side by side: every method, with and without the conditioning that
// matters, and plain clipping as the floor any method should beat.
#pragma once

#include <string>
#include <vector>

#include "lib/encode/encode.hpp"

namespace malvix::encode {

struct NamedOptions {
  std::string name;
  EncodeOptions options;
};

// Plain infinite clipping: the sign of the signal as it comes, with no
// filter, compressor or gate.
EncodeOptions plainClipping();

// The option sets compared, plain clipping first and the default second.
std::vector<NamedOptions> comparedOptionSets();

}  // namespace malvix::encode
