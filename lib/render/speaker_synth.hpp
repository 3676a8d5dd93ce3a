// Turns the PC speaker's line into PCM for a sound card.
//
// The virtual PC reports the speaker as a line that is high or low and every
// change of it as an edge timed in PIT input clocks. A square wave sampled
// naively at the card's rate would fold its harmonics back into the audible
// band, so each edge is drawn as a band-limited step instead: a windowed-sinc
// step, tabulated at many sub-sample phases, placed at the edge's exact
// fractional time. The band-limited line then passes a DC blocker and a
// gentle low-pass standing in for a small speaker, and is scaled to 16 bits.
//
// Sample n of the output stream stands for time n / outputRate seconds, that
// is clock n * kPitClocksPerSecond / outputRate computed exactly in
// integers, so the stream never drifts from the PIT however long it runs. An edge shows in the
// output latencySamples() samples after its time: that is how far the step's kernel reaches ahead
// of its centre.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/api/hardware.hpp"

namespace malvix::render {

// The filters after the band-limited line. A frequency of zero turns that
// filter off (the tests use that to look at the bare line).
struct SpeakerFilters {
  // First-order high-pass: the speaker cannot push a steady level.
  double dcBlockHz = 30.0;
  // Second-order Butterworth low-pass: the cone and the grille. Lowered to
  // 0.4 * outputRate at output rates too low for it.
  double lowPassHz = 7000.0;
};

class SpeakerSynth {
 public:
  static constexpr uint64_t kPitClocksPerSecond = pc::kPitInputHz;
  // The step kernel reaches this many output samples either side of its
  // centre; it is also the output's lag behind the line.
  static constexpr int kKernelHalfWidth = 32;
  // The kernel passes up to kPassBand * outputRate (flat to 0.001 dB),
  // is 6 dB down halfway between, and stops (by 95 dB) from kStopBand *
  // outputRate on, below the Nyquist frequency.
  static constexpr double kPassBand = 0.384;
  static constexpr double kStopBand = 0.48;
  static constexpr int kMinRate = 8000;
  static constexpr int kMaxRate = 384000;

  // `gain` is the output swing of a full swing of the line, as a fraction of
  // full scale: a steady square wave swings +-gain/2, and a swing from a
  // line long at rest peaks at about 1.05 * gain (1.12 * gain at 22,050 Hz,
  // where the kernel's ringing is nearer the speaker's band). No pattern of
  // edges can drive the filters past 1.2 * gain, so gains up to 0.83 never
  // clip; beyond full scale the output saturates. Throws
  // std::invalid_argument for a rate outside [kMinRate, kMaxRate], a gain
  // outside (0, 1] or a filter frequency that is negative or, for the DC
  // blocker, not below the Nyquist frequency.
  explicit SpeakerSynth(int outputRate = 48000, double gain = 0.5, SpeakerFilters filters = {});

  // The line has rested at `high` since long before the first sample: the
  // output starts silent (through the DC blocker) with the line there.
  // Before the first edge only.
  void settleAt(bool high);

  // The line changes to `high` at `clock` (PIT clocks). Times never
  // decrease. The line starts low at clock 0. An edge that does not change
  // the line does nothing; an edge earlier than samples already rendered
  // still moves the line, but its step lands late.
  void edge(uint64_t clock, bool high);

  // Appends to `out` every output sample whose whole band-limited kernel is
  // known once the line's state is known up to `clock`: the samples n with
  // n * kPitClocksPerSecond / outputRate < clock not appended before. Returns how many
  // were appended.
  std::size_t render(uint64_t clock, std::vector<int16_t>& out);

  // Appends the latencySamples() samples that follow those rendered so far,
  // with the line held as it is: how a recording's last steps are let out.
  // Later edges are late by that much.
  std::size_t flush(std::vector<int16_t>& out);

  int outputRate() const { return rate_; }
  // The fixed lag between an edge and its step in the output, in output
  // samples.
  int latencySamples() const { return kKernelHalfWidth; }
  // The line's present state.
  bool high() const { return high_; }

 private:
  static constexpr std::size_t kRing = 128;  // more than the 2 * kKernelHalfWidth + 2 in flight

  // Renders samples up to (not including) stream index `end` into `out`.
  void produce(uint64_t end, std::vector<int16_t>& out);
  // The first stream index whose time is not before `clock`.
  uint64_t samplesBefore(uint64_t clock) const;

  int rate_;
  double scale_;  // output units per unit of line level
  bool high_ = false;

  uint64_t next_ = 0;             // stream index of the next sample to render
  std::vector<int16_t> pending_;  // rendered by edge(), not yet handed out
  double level_ = 0.0;            // the line level the past steps have settled to
  double kernel_[kRing] = {};     // step kernel values still to come, by index
  double settle_[kRing] = {};     // whole steps joining level_ at their index

  // DC blocker: y = b (x - x1) + c y1.
  bool dcBlock_ = false;
  double hpB_ = 0.0, hpC_ = 0.0, hpX1_ = 0.0, hpY1_ = 0.0;
  // Speaker low-pass, transposed direct form II.
  bool lowPass_ = false;
  double lpB0_ = 0.0, lpB1_ = 0.0, lpB2_ = 0.0, lpA1_ = 0.0, lpA2_ = 0.0;
  double lpS1_ = 0.0, lpS2_ = 0.0;
};

// The sound of `count` bytes of a voice file as the player plays them: the
// line starts low, bit k (most significant bit of each byte first) sets it
// at clock kVoiceClocksPerSample * k (platform/voice_format.hpp). The synthesizer's lag is dropped
// from the front and let out at the end, so sample n is time n / rate after the first bit and the
// result lasts exactly as long as the bits.
std::vector<int16_t> renderVoice(const uint8_t* bytes, std::size_t count, int rate, double gain);

}  // namespace malvix::render
