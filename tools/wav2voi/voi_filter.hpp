// Second-order IIR sections for the converter's signal conditioning and the
// speaker model.
#pragma once

#include <cmath>
#include <numbers>
#include <span>

namespace malvix::voi {

// A direct-form-I biquad, normalised so that a0 = 1. run() starts from the
// steady state for the first input sample, so a signal that begins away from
// zero does not set off a start-up transient.
class Biquad {
 public:
  // Designs after the well-known audio-EQ formulas (bilinear transform with
  // the cutoff prewarped).
  static Biquad lowpass(double hz, double q, double rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    return normalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c,
                      1.0 - alpha);
  }
  static Biquad highpass(double hz, double q, double rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    return normalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c,
                      1.0 - alpha);
  }
  // A first-order high-pass in biquad clothing.
  static Biquad highpass1(double hz, double rate) {
    const double k = std::tan(std::numbers::pi * hz / rate);
    return normalised(1.0, -1.0, 0.0, 1.0 + k, k - 1.0, 0.0);
  }

  template <typename T>
  void run(std::span<T> x) {
    if (x.empty()) return;
    const double first = static_cast<double>(x[0]);
    const double dc_gain = (b0_ + b1_ + b2_) / (1.0 + a1_ + a2_);
    double x1 = first, x2 = first, y1 = dc_gain * first, y2 = y1;
    for (T& v : x) {
      const double in = static_cast<double>(v);
      const double out = b0_ * in + b1_ * x1 + b2_ * x2 - a1_ * y1 - a2_ * y2;
      x2 = x1;
      x1 = in;
      y2 = y1;
      y1 = out;
      v = static_cast<T>(out);
    }
  }
  template <typename Container>
  void run(Container& c) {
    run(std::span(c.data(), c.size()));
  }

  double b0() const { return b0_; }
  double b1() const { return b1_; }
  double b2() const { return b2_; }
  double a1() const { return a1_; }
  double a2() const { return a2_; }

 private:
  static Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad f;
    f.b0_ = b0 / a0;
    f.b1_ = b1 / a0;
    f.b2_ = b2 / a0;
    f.a1_ = a1 / a0;
    f.a2_ = a2 / a0;
    return f;
  }
  double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
};

}  // namespace malvix::voi
