// The band-limited step the speaker synthesiser draws each edge with,
// tabulated at sub-sample phases. It is computed once, at build time, by
// step_table_gen (from compute_step_table.cpp) and linked in as constant
// data: nothing to build at start-up, and nothing that is ever destroyed, so
// a sound card's thread may read it until the process is gone, whatever
// way the process ends.
#pragma once

#include <cstddef>

namespace malvix::render {

// Output samples the step's kernel covers, centred on the edge.
inline constexpr int kStepTaps = 64;
// Sub-sample phases the step is tabulated at; positions in between are
// interpolated linearly, which keeps the error below -120 dB of the step.
inline constexpr int kStepPhases = 512;
inline constexpr std::size_t kStepTableSize = std::size_t{kStepPhases + 1} * kStepTaps;

// Row p (0 <= p <= kStepPhases) holds the kStepTaps values S(j - kStepTaps/2
// + 1 - p / kStepPhases), j = 0 .. kStepTaps - 1, where S(x), x in output
// samples, is 0 before the step, 1 after it and the integral of a
// Kaiser-windowed sinc in between.
extern const float kStepTable[kStepTableSize];

}  // namespace malvix::render
