// Objective figures for judging an encoding: how close the sound of the
// decoded bits is to the sound of the original through the same speaker.
#pragma once

#include <span>

namespace malvix::encode {

struct Figures {
  double snrDb = 0.0;         // speech band (300-3400 Hz), one gain for the whole signal
  double segSnrDb = 0.0;      // speech band, 20 ms frames, each with its own best gain
  double lsdDb = 0.0;         // log-spectral distance in the speech band, level-matched per frame
  double wideSegSnrDb = 0.0;  // as segSnrDb over 60 Hz-12 kHz: hiss and whine count too
  double idleDb = 0.0;        // output where the input is 50 dB down, against output in speech
};

// Compares `decoded` with `reference`, both sampled at `rate` (at least
// 24 kHz) and as heard through the speaker. A lag of up to 8 samples between
// them is found and allowed for.
Figures compare(std::span<const float> reference, std::span<const float> decoded, double rate);

}  // namespace malvix::encode
