// Second-order IIR sections for the converter's signal conditioning and the
// speaker model.
#pragma once

#include <cmath>
#include <numbers>
#include <span>

namespace malvix::encode {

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
  void run(std::span<T> x);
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

// The two inputs and two outputs a biquad remembers, in direct form I, and
// one step of `f` through them.
struct BiquadState {
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  double step(const Biquad& f, double in) {
    const double out = f.b0() * in + f.b1() * x1 + f.b2() * x2 - f.a1() * y1 - f.a2() * y2;
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = out;
    return out;
  }
};

// One run of the filter over a signal that comes in consecutive pieces,
// forwards (each piece from its start) or backwards (each piece from its
// end, the pieces taken from the signal's end to its start). Its state
// starts at the steady state for the first sample it is given, as run()
// does, so a signal filtered in pieces comes out exactly as it would
// whole.
class BiquadPass {
 public:
  explicit BiquadPass(const Biquad& f) : f_(f) {}

  template <typename T>
  void forward(std::span<T> x) {
    if (x.empty()) return;
    start(static_cast<double>(x.front()));
    State s = state_;  // a local copy, kept in registers through the loop
    for (T& v : x) v = static_cast<T>(s.step(f_, static_cast<double>(v)));
    state_ = s;
  }
  template <typename T>
  void backward(std::span<T> x) {
    if (x.empty()) return;
    start(static_cast<double>(x.back()));
    State s = state_;
    for (auto it = x.rbegin(); it != x.rend(); ++it) {
      *it = static_cast<T>(s.step(f_, static_cast<double>(*it)));
    }
    state_ = s;
  }

 private:
  using State = BiquadState;

  void start(double first) {
    if (started_) return;
    started_ = true;
    const double dcGain = (f_.b0() + f_.b1() + f_.b2()) / (1.0 + f_.a1() + f_.a2());
    state_ = {first, first, dcGain * first, dcGain * first};
  }

  Biquad f_;
  bool started_ = false;
  State state_;
};

template <typename T>
void Biquad::run(std::span<T> x) {
  BiquadPass(*this).forward(x);
}

}  // namespace malvix::encode
