// Which of the captured sound a recording keeps, as SoX's rec keeps it:
// everything up to a length (-d, --to); with --silence, from the first
// sound on, up to the start of the first pause of a given length after it
// (the pause itself left out, as SoX's silence effect leaves it out). A
// pure rule over the samples as they come, tested as a table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace voirec {

struct CutRule {
  std::optional<uint64_t> length;  // samples kept at most
  std::optional<uint64_t> pause;   // with --silence: the pause that ends it
  float threshold = 0.01f;         // sound: a sample whose magnitude is above this
};

class CaptureCut {
 public:
  explicit CaptureCut(const CutRule& rule) : rule_(rule) {}
  // Appends to `kept` what is kept of the next block of captured samples
  // (a quiet stretch after sound is held back until sound comes again, or
  // dropped once it is as long as the pause).
  void take(std::span<const float> block, std::vector<float>& kept);
  // Whether the recording is complete: nothing more is kept.
  bool done() const { return done_; }
  // Whether sound has begun (always, without --silence).
  bool started() const { return started_ || !rule_.pause; }
  // Samples kept so far.
  uint64_t kept() const { return kept_; }

 private:
  void keep(float sample, std::vector<float>& kept);

  CutRule rule_;
  bool started_ = false, done_ = false;
  uint64_t kept_ = 0;
  std::vector<float> quiet_;  // the pause under way, held back
};

}  // namespace voirec
