// How intelligible a processed recording of speech stays: the short-time
// objective intelligibility measure (STOI, Taal, Hendriks, Heusdens and
// Jensen, 2011) and its extension (ESTOI, Jensen and Taal, 2016).
//
// Both compare the envelopes of the clean and the processed speech in 15
// one-third-octave bands from 150 Hz, over 384 ms segments, at 10 kHz.
// STOI correlates each band's envelope over time, after scaling the
// processed one to the clean one's energy and clipping it 15 dB above it;
// ESTOI correlates the spectral shapes within each short frame, after
// normalising every band. 1 is the clean speech itself; the figures fall as
// the listener's share of words understood falls.
#pragma once

#include <optional>
#include <span>

namespace malvix::encode {

struct Intelligibility {
  double stoi = 0.0;
  double estoi = 0.0;
};

// The analysis, fixed by the measure's definition.
inline constexpr double kIntelligibilityRate = 10000.0;  // Hz
inline constexpr int kIntelligibilityFrame = 256;        // samples, hop half of it
inline constexpr int kIntelligibilitySegment = 30;       // frames: 384 ms

// Scores `processed` against `clean`, both sampled at `rate` and time
// aligned, the longer cut to the shorter. Both are resampled to 10 kHz
// (libsoxr) unless they are there already; frames of the clean speech more
// than 40 dB below its loudest are left out of both. Nullopt when fewer than
// 30 frames of sound remain (under some 0.4 s). Throws std::runtime_error
// if the resampler fails.
std::optional<Intelligibility> intelligibility(std::span<const float> clean,
                                               std::span<const float> processed, double rate);

}  // namespace malvix::encode
