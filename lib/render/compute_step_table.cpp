#include "lib/render/compute_step_table.hpp"

#include <cmath>
#include <numbers>

#include "lib/render/speaker_synth.hpp"
#include "lib/render/step_table.hpp"

namespace malvix::render {
namespace {

constexpr int kHalf = kStepTaps / 2;
// Kaiser window shape for about 96 dB of stop band over a transition of
// kStopBand - kPassBand across kStepTaps samples.
constexpr double kKaiserBeta = 9.62;

}  // namespace

std::vector<float> computeStepTable() {
  const double cutoff = (SpeakerSynth::kPassBand + SpeakerSynth::kStopBand) / 2.0;
  const double windowNorm = std::cyl_bessel_i(0.0, kKaiserBeta);
  const auto impulse = [&](double x) {
    const double u = x / kHalf;
    if (u <= -1.0 || u >= 1.0) return 0.0;
    const double arg = 2.0 * cutoff * x;
    const double sinc =
        arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
    const double window = std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(1.0 - u * u));
    return 2.0 * cutoff * sinc * window / windowNorm;
  };
  // Integrate on the grid x = -kHalf + g / kStepPhases by Simpson's rule per
  // cell, then scale so that the step ends at exactly 1.
  const int cells = kStepTaps * kStepPhases;
  const double step = 1.0 / kStepPhases;
  std::vector<double> integral(static_cast<std::size_t>(cells) + 1, 0.0);
  for (int g = 0; g < cells; ++g) {
    const double x = -kHalf + g * step;
    integral[static_cast<std::size_t>(g) + 1] =
        integral[static_cast<std::size_t>(g)] +
        (impulse(x) + 4.0 * impulse(x + step / 2.0) + impulse(x + step)) * step / 6.0;
  }
  const double total = integral.back();
  std::vector<float> rows(kStepTableSize);
  for (int p = 0; p <= kStepPhases; ++p) {
    for (int j = 0; j < kStepTaps; ++j) {
      const int g = (j + 1) * kStepPhases - p;
      rows[static_cast<std::size_t>(p * kStepTaps + j)] =
          static_cast<float>(integral[static_cast<std::size_t>(g)] / total);
    }
  }
  return rows;
}

}  // namespace malvix::render
