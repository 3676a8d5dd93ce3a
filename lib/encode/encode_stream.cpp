#include "lib/encode/encode_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>

#include "lib/encode/encode_steps.hpp"
#include "lib/encode/filter.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/temporary_folder.hpp"
#include "lib/files/unnamed_file.hpp"

namespace malvix::encode {

// ---------------------------------------------------------------------------
// The spool.

namespace {

constexpr auto kFloatSize = static_cast<off_t>(sizeof(float));
// The lookahead's search over a sample against a filter pass's: 8.5 s
// against 0.034 s for 300 s of sound on a release build (the other
// methods cost about a pass).
constexpr std::uint64_t kLookaheadCost = 250;

}  // namespace

Spool::Spool() : where_(files::temporaryFolder()) {
  fd_ = files::openUnnamedFile(where_, "wav2voi");
  if (fd_ < 0) fail("make a temporary file", errno);
}

Spool::~Spool() {
  if (fd_ >= 0) ::close(fd_);
}

void Spool::fail(const char* doing, int error) const {
  throw std::runtime_error(std::string("cannot ") + doing + " in " + where_ + ": " +
                           files::errorText(error));
}

void Spool::append(std::span<const float> x) {
  write(size_, x);
}

void Spool::write(std::size_t at, std::span<const float> x) {
  const auto* bytes = reinterpret_cast<const char*>(x.data());
  std::size_t left = x.size_bytes();
  off_t offset = static_cast<off_t>(at) * kFloatSize;
  while (left > 0) {
    const ssize_t n = ::pwrite(fd_, bytes, left, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write the temporary file", n < 0 ? errno : ENOSPC);
    bytes += n;
    left -= static_cast<std::size_t>(n);
    offset += n;
  }
  size_ = std::max(size_, at + x.size());
}

void Spool::read(std::size_t at, std::span<float> x) const {
  auto* bytes = reinterpret_cast<char*>(x.data());
  std::size_t left = x.size_bytes();
  off_t offset = static_cast<off_t>(at) * kFloatSize;
  while (left > 0) {
    const ssize_t n = ::pread(fd_, bytes, left, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("read the temporary file", n < 0 ? errno : EIO);
    bytes += n;
    left -= static_cast<std::size_t>(n);
    offset += n;
  }
}

void Spool::resize(std::size_t count) {
  if (::ftruncate(fd_, static_cast<off_t>(count) * kFloatSize) != 0) {
    fail("write the temporary file", errno);
  }
  size_ = count;
}

// ---------------------------------------------------------------------------
// The passes' parts.

namespace {

// The magnitude at a given rank among the samples of a signal seen twice
// (steps::levelRank, the nth_element of the whole-signal encoder), from
// the bit patterns of the magnitudes: the first pass counts their high 16
// bits, the second the low 16 bits of those in the bin the rank fell in.
class MagnitudeRank {
 public:
  explicit MagnitudeRank(std::size_t rank) : rank_(rank) {}

  void countHigh(std::span<const float> x) {
    for (const float v : x) ++counts_[steps::magnitudeKey(v) >> 16];
  }
  // Between the passes.
  void chooseBin() {
    bin_ = find(rank_, below_);
    std::fill(counts_.begin(), counts_.end(), 0);
  }
  void countLow(std::span<const float> x) {
    for (const float v : x) {
      const std::uint32_t key = steps::magnitudeKey(v);
      if ((key >> 16) == bin_) ++counts_[key & 0xFFFFu];
    }
  }
  std::uint32_t key() const {
    // The samples in the bins before bin_ were counted by the first pass.
    std::size_t below = 0;
    return bin_ << 16 | find(rank_ - below_, below);
  }

 private:
  // The bin of the `rank`th sample counted, from 0, and how many samples
  // the bins before it hold.
  std::uint32_t find(std::size_t rank, std::size_t& below) const {
    below = 0;
    for (std::uint32_t b = 0; b < counts_.size(); ++b) {
      if (rank < below + counts_[b]) return b;
      below += counts_[b];
    }
    throw std::logic_error("magnitude rank beyond the samples counted");
  }

  std::size_t rank_;
  std::array<std::size_t, 65536> counts_{};
  std::uint32_t bin_ = 0;
  std::size_t below_ = 0;
};

// A centred moving average over 2 * half + 1 samples (fewer at the ends), as
// the whole-signal gate computes it: from running sums of the signal in
// doubles, the same sums in the same order, kept for the last 2 * half + 2
// positions only. Each average comes `half` samples after its own.
class CentredMean {
 public:
  explicit CentredMean(std::size_t half) : half_(half), sums_(2 * half + 2, 0.0) {}

  // Takes the next sample; true with the average now known in `out`.
  bool add(float v, float& out) {
    last_ += static_cast<double>(v);
    ++count_;
    newest_ = newest_ + 1 == sums_.size() ? 0 : newest_ + 1;
    sums_[newest_] = last_;
    if (count_ <= half_) return false;
    out = average(count_ - 1 - half_);
    return true;
  }
  // After the last sample: true with the next of the averages left in `out`.
  bool flush(float& out) {
    if (given_ == count_) return false;
    out = average(given_);
    return true;
  }

 private:
  // The average at n, whose window ends at the newest sum.
  float average(std::size_t n) {
    const std::size_t from = n > half_ ? n - half_ : 0;
    if (from > from_) {
      from_ = from;
      oldest_ = oldest_ + 1 == sums_.size() ? 0 : oldest_ + 1;
    }
    const std::size_t to = std::min(count_, n + half_ + 1);
    ++given_;
    return static_cast<float>((sums_[newest_] - sums_[oldest_]) / static_cast<double>(to - from));
  }

  std::size_t half_;
  // The running sums: the sum of the first p samples is at p modulo their
  // number.
  std::vector<double> sums_;
  double last_ = 0.0;
  std::size_t count_ = 0;   // samples added
  std::size_t given_ = 0;   // averages given
  std::size_t newest_ = 0;  // where the sum of all samples added is
  std::size_t from_ = 0;    // the window's start for the last average given
  std::size_t oldest_ = 0;  // where the sum of the samples before from_ is
};

// gateEnvelope() of a signal that comes in pieces, once its envelope's
// peak is known: each gate value comes out as soon as the signal the
// gate's lead (50 ms for the silence gate) and two half windows of its
// moving averages ahead of it is in.
class GateStream {
 public:
  GateStream(double peak, double rate, const steps::GateShape& shape = steps::kSilenceGate)
      : silent_(!(peak > steps::kGatePeakFloor)),
        envelope_(rate),
        threshold_(steps::gateThreshold(peak, shape)),
        lead_(steps::gateLead(rate, shape)),
        hold_(steps::gateHold(rate, shape)),
        lastLoudAt_(lead_ + 1, kNone),
        first_(steps::gateHalfWidth(rate, shape)),
        second_(steps::gateHalfWidth(rate, shape)) {}

  // The gate values now known, appended to `gates`.
  void add(std::span<const float> x, std::vector<float>& gates) {
    if (silent_) {
      gates.insert(gates.end(), x.size(), 0.0f);
      return;
    }
    for (const float v : x) {
      const std::size_t i = count_++;
      if (envelope_.step(v) > threshold_) lastLoud_ = i;
      newest_ = newest_ + 1 == lastLoudAt_.size() ? 0 : newest_ + 1;
      lastLoudAt_[newest_] = lastLoud_;
      if (i >= lead_) {
        const std::size_t oldest = newest_ + 1 == lastLoudAt_.size() ? 0 : newest_ + 1;
        open(i - lead_, lastLoudAt_[oldest], gates);
      }
    }
  }
  void finish(std::vector<float>& gates) {
    if (silent_) return;
    for (std::size_t n = count_ > lead_ ? count_ - lead_ : 0; n < count_; ++n) {
      open(n, lastLoudAt_[(n + 1) % lastLoudAt_.size()], gates);
    }
    float widened = 0.0f;
    float gate = 0.0f;
    while (first_.flush(widened)) {
      if (second_.add(widened, gate)) gates.push_back(gate);
    }
    while (second_.flush(gate)) gates.push_back(gate);
  }

 private:
  static constexpr std::size_t kNone = SIZE_MAX;

  // Sample n, with the last loud sample up to n: open when a loud sample is
  // at most lead_ samples ahead (the last loud sample so far, lead_ samples
  // on or at the end, is at n or after it) or at most hold_ behind.
  void open(std::size_t n, std::size_t lastLoudByN, std::vector<float>& gates) {
    const bool ahead = lastLoud_ != kNone && lastLoud_ >= n;
    const bool behind = lastLoudByN != kNone && n - lastLoudByN <= hold_;
    float widened = 0.0f;
    float gate = 0.0f;
    if (first_.add(ahead || behind ? 1.0f : 0.0f, widened) && second_.add(widened, gate)) {
      gates.push_back(gate);
    }
  }

  bool silent_;
  steps::GateEnvelope envelope_;
  double threshold_;
  std::size_t lead_, hold_;
  std::size_t count_ = 0;
  std::size_t lastLoud_ = kNone;
  // The last loud sample up to each of the last lead_ + 1 samples; sample i's
  // is at (i + 1) modulo their number.
  std::vector<std::size_t> lastLoudAt_;
  std::size_t newest_ = 0;
  CentredMean first_, second_;
};

// Reads a spool from its start, a block at a time, through a normaliser.
class SpoolReader {
 public:
  SpoolReader(const Spool& spool, std::size_t block, steps::Normaliser normalise)
      : spool_(spool), buffer_(block), normalise_(normalise) {}

  // The next samples, at most `most` of them and at least one (while the
  // spool has any).
  std::span<const float> next(std::size_t most) {
    if (at_ == filled_) {
      start_ += filled_;
      const std::size_t n = std::min(buffer_.size(), spool_.size() - start_);
      spool_.read(start_, std::span(buffer_).first(n));
      for (float& v : std::span(buffer_).first(n)) v = normalise_(v);
      filled_ = n;
      at_ = 0;
    }
    const std::size_t n = std::min(most, filled_ - at_);
    at_ += n;
    return std::span<const float>(buffer_).subspan(at_ - n, n);
  }

 private:
  const Spool& spool_;
  std::vector<float> buffer_;
  steps::Normaliser normalise_;
  std::size_t start_ = 0, filled_ = 0, at_ = 0;
};

// The modulation: the signal at its level, read from its spool and driven
// through the gate's values (when there is a gate) into bits, packed into
// bytes that go to the output a block at a time. An output that has had
// enough stops it.
class Modulation {
 public:
  Modulation(const EncodeOptions& options, const Spool& spool, std::size_t block,
             steps::Normaliser normalise, const StreamEncoder::Output& out)
      : options_(options),
        levelOfDrive_(options.level > 0.0 ? options.level : defaultLevel(options.method)),
        rests_(options.method == Method::kLookahead && options.gate),
        block_(block),
        source_(spool, block, normalise),
        modulator_(options.method),
        out_(out) {}

  // The next `n` samples, with their gate values `gates` and, when shown,
  // how much they are speaking; or without a gate.
  void next(std::span<const float> gates, std::span<const float> speaking, std::size_t n) {
    drive(gates, speaking, n);
    modulator_.add(driven_, rest_, bits_);
    packer_.add(bits_, bytes_);
    bits_.clear();
    if (ok_ && bytes_.size() >= block_) {
      ok_ = out_(bytes_);
      bytes_.clear();
    }
  }

  // The last bits; whether the output took every byte.
  bool finish() {
    modulator_.finish(bits_);
    packer_.add(bits_, bytes_);
    packer_.finish(bytes_);
    if (ok_ && !bytes_.empty()) ok_ = out_(bytes_);
    return ok_;
  }

  // False once the output has had enough.
  const bool& going() const { return ok_; }

 private:
  // The next `n` samples at the drive level, and their rest weights.
  void drive(std::span<const float> gates, std::span<const float> speaking, std::size_t n) {
    driven_.resize(n);
    rest_.resize(rests_ ? n : 0);
    for (std::size_t k = 0; k < n;) {
      const std::span<const float> y = source_.next(n - k);
      if (options_.gate) {
        for (const float v : y) {
          const float g = gates[k];
          driven_[k] = options_.shown ? steps::drivenShown(v, levelOfDrive_, g, speaking[k])
                                      : steps::driven(v, levelOfDrive_, true, g);
          if (rests_) rest_[k] = steps::restWeight(g);
          ++k;
        }
      } else {
        for (const float v : y) driven_[k++] = steps::driven(v, levelOfDrive_, false, 0.0f);
      }
    }
  }

  const EncodeOptions& options_;
  const double levelOfDrive_;
  const bool rests_;
  const std::size_t block_;
  SpoolReader source_;
  Modulator modulator_;
  BitPacker packer_;
  const StreamEncoder::Output& out_;
  std::vector<float> driven_, rest_;
  std::vector<std::uint8_t> bits_, bytes_;
  bool ok_ = true;
};

// The peaks of the gate's envelope and the compressor's, of the signal at
// its level.
struct EnvelopePeaks {
  double gate = 0.0;
  double compress = steps::kCompressPeakFloor;
};

}  // namespace

// ---------------------------------------------------------------------------
// The encoder.

struct StreamEncoder::Impl {
  EncodeOptions options;
  std::size_t block;
  int channels;
  Resampler resampler;
  Spool signal;
  std::vector<Biquad> filters;
  std::optional<BiquadPass> firstForward;  // run as the signal is spooled
  std::vector<float> mono;
  std::vector<float> pending;  // resampled, not yet spooled
  std::size_t frames = 0;
  double rate;
  bool inputEnded = false;
  bool encoded = false;

  // Progress of the passes: a sample of a pass counts `weight`, its cost
  // against a conditioning pass's.
  const Progress* progress = nullptr;
  std::uint64_t done = 0, total = 0, weight = 1;

  Impl(double inRate, int inChannels, const EncodeOptions& o, std::size_t blockSize)
      : options(applied(o)),
        block(std::max<std::size_t>(blockSize, 1)),
        channels(std::max(inChannels, 1)),
        resampler(inRate, kSampleRate),
        rate(inRate) {
    // The conditioning filters, in encode()'s order.
    if (options.dcBlock) filters.push_back(Biquad::highpass1(20.0, kSampleRate));
    if (options.bandLowHz > 0.0)
      filters.push_back(Biquad::highpass(options.bandLowHz, 0.7071, kSampleRate));
    if (options.bandHighHz > 0.0 && options.bandHighHz < kSampleRate * 0.45) {
      filters.push_back(Biquad::lowpass(options.bandHighHz, 0.7071, kSampleRate));
    }
    if (!filters.empty()) firstForward.emplace(filters.front());
    pending.reserve(block);
  }

  void take(std::span<const float> x) {
    pending.insert(pending.end(), x.begin(), x.end());
    if (pending.size() >= block) spoolPending();
  }
  void spoolPending() {
    if (firstForward) firstForward->forward(std::span(pending));
    signal.append(pending);
    pending.clear();
  }

  void tick(std::size_t n) {
    done += n * weight;
    if (progress != nullptr && *progress) (*progress)(done, total);
  }

  // fn(piece, at) over the spool's blocks from the first to the last,
  // written back when `writeBack`; stops early once `going` (when given)
  // is false.
  template <typename F>
  void forward(Spool& s, std::vector<float>& buffer, bool writeBack, F&& fn,
               const bool* going = nullptr) {
    for (std::size_t at = 0; at < s.size() && (going == nullptr || *going); at += block) {
      const std::span piece = std::span(buffer).first(std::min(block, s.size() - at));
      s.read(at, piece);
      fn(piece);
      if (writeBack) s.write(at, piece);
      tick(piece.size());
    }
  }
  // The same from the last block to the first, always written back.
  template <typename F>
  void backward(Spool& s, std::vector<float>& buffer, F&& fn) {
    for (std::size_t end = s.size(); end > 0;) {
      const std::size_t at = end > block ? end - block : 0;
      const std::span piece = std::span(buffer).first(end - at);
      s.read(at, piece);
      fn(piece);
      s.write(at, piece);
      tick(piece.size());
      end = at;
    }
  }

  std::size_t passCount() const {
    std::size_t passes = 0;
    passes += filters.empty() ? 0 : 2 * filters.size() - 1;
    if (options.emphasis > 0.0) ++passes;
    if (passes == 0) ++passes;  // a pass of its own for counting the magnitudes
    ++passes;                   // the magnitudes' second count
    if (options.gate || options.compress) ++passes;
    if (options.compress) passes += 2;
    return passes + 1;  // the modulation
  }

  bool run(const Output& out);
  steps::Normaliser condition(std::vector<float>& buffer);
  EnvelopePeaks envelopePeaks(std::vector<float>& buffer, const steps::Normaliser& normalise);
  steps::Normaliser compress(Spool& lifted, std::vector<float>& buffer,
                             const steps::Normaliser& normalise, double peak);
  bool modulateGated(Modulation& modulation, std::vector<float>& buffer,
                     const steps::Normaliser& normalise, double peak);
  void modulateUngated(Modulation& modulation);
};

StreamEncoder::StreamEncoder(double rate, int channels, const EncodeOptions& options,
                             std::size_t block)
    : impl_(std::make_unique<Impl>(rate, channels, options, block)) {}

StreamEncoder::~StreamEncoder() = default;

std::size_t StreamEncoder::add(std::span<const float> interleaved) {
  if (impl_->inputEnded) throw std::logic_error("StreamEncoder::add after the input ended");
  impl_->mono.clear();
  const std::size_t silenced = appendMono(interleaved, impl_->channels, impl_->mono);
  impl_->frames += impl_->mono.size();
  impl_->resampler.add(impl_->mono, [this](std::span<const float> x) { impl_->take(x); });
  return silenced;
}

void StreamEncoder::finishInput() {
  if (impl_->inputEnded) return;
  impl_->inputEnded = true;
  impl_->resampler.finish([this](std::span<const float> x) { impl_->take(x); });
  impl_->spoolPending();
  // The resampler may have given a few samples beyond the length before it
  // knew the input's end.
  const std::size_t length = impl_->rate == kSampleRate
                                 ? impl_->frames
                                 : resampledLength(impl_->frames, impl_->rate, kSampleRate);
  if (impl_->signal.size() > length) impl_->signal.resize(length);
}

std::size_t StreamEncoder::length() const {
  return impl_->signal.size();
}

bool StreamEncoder::encode(const Output& out, const Progress& progress) {
  if (!impl_->inputEnded) finishInput();
  if (impl_->encoded) throw std::logic_error("StreamEncoder::encode twice");
  impl_->encoded = true;
  impl_->progress = &progress;
  return impl_->run(out);
}

bool StreamEncoder::Impl::run(const Output& out) {
  const std::size_t count = signal.size();
  if (count == 0) return true;
  const std::uint64_t modulationWeight = modulationCost(options.method);
  total = (static_cast<std::uint64_t>(passCount()) - 1 + modulationWeight) * count;
  std::vector<float> buffer(block);
  const steps::Normaliser normalise = condition(buffer);
  const EnvelopePeaks peaks = envelopePeaks(buffer, normalise);
  // The compressed signal goes into a spool of its own (the gate listens to
  // the signal before compression), with its own level.
  std::optional<Spool> lifted;
  steps::Normaliser liftedNormalise;
  if (options.compress) {
    lifted.emplace();
    liftedNormalise = compress(*lifted, buffer, normalise, peaks.compress);
  }
  // The modulation: the signal at the level, through the gate.
  weight = modulationWeight;
  Modulation modulation(options, lifted ? *lifted : signal, block,
                        lifted ? liftedNormalise : normalise, out);
  if (options.gate) {
    if (!modulateGated(modulation, buffer, normalise, peaks.gate)) return false;
  } else {
    modulateUngated(modulation);
  }
  return modulation.finish();
}

// Conditioning: each filter forwards, then backwards (the first filter's
// forward run was made as the signal was spooled), then the pre-emphasis;
// the last of these passes also counts the magnitudes for the level, which
// a pass of its own then finds. The signal's normaliser to that level.
steps::Normaliser StreamEncoder::Impl::condition(std::vector<float>& buffer) {
  MagnitudeRank level(steps::levelRank(signal.size()));
  const bool emphasis = options.emphasis > 0.0;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (i > 0) {
      BiquadPass pass(filters[i]);
      forward(signal, buffer, true, [&pass](std::span<float> piece) { pass.forward(piece); });
    }
    BiquadPass pass(filters[i]);
    const bool last = i + 1 == filters.size() && !emphasis;
    backward(signal, buffer, [&](std::span<float> piece) {
      pass.backward(piece);
      if (last) level.countHigh(piece);
    });
  }
  if (emphasis) {
    float previous = 0.0f;
    forward(signal, buffer, true, [&](std::span<float> piece) {
      for (float& v : piece) {
        const float current = v;
        v = static_cast<float>(current - options.emphasis * previous);
        previous = current;
      }
      level.countHigh(piece);
    });
  }
  if (filters.empty() && !emphasis) {
    forward(signal, buffer, false, [&](std::span<float> piece) { level.countHigh(piece); });
  }
  level.chooseBin();
  forward(signal, buffer, false, [&](std::span<float> piece) { level.countLow(piece); });
  return steps::Normaliser(level.key());
}

EnvelopePeaks StreamEncoder::Impl::envelopePeaks(std::vector<float>& buffer,
                                                 const steps::Normaliser& normalise) {
  EnvelopePeaks peaks;
  if (!options.gate && !options.compress) return peaks;
  steps::GateEnvelope gateEnvelope(kSampleRate);
  steps::CompressEnvelope compressEnvelope(kSampleRate);
  forward(signal, buffer, false, [&](std::span<float> piece) {
    for (const float v : piece) {
      const float y = normalise(v);
      if (options.gate) peaks.gate = std::max(peaks.gate, gateEnvelope.step(y));
      if (options.compress) peaks.compress = std::max(peaks.compress, compressEnvelope.step(y));
    }
  });
  return peaks;
}

// The signal at its level compressed into `lifted`, whose normaliser to its
// own level it returns.
steps::Normaliser StreamEncoder::Impl::compress(Spool& lifted, std::vector<float>& buffer,
                                                const steps::Normaliser& normalise, double peak) {
  MagnitudeRank liftedLevel(steps::levelRank(signal.size()));
  steps::CompressEnvelope envelope(kSampleRate);
  forward(signal, buffer, false, [&](std::span<float> piece) {
    for (float& v : piece) {
      const float y = normalise(v);
      v = steps::compressed(y, envelope.step(y), peak);
    }
    liftedLevel.countHigh(piece);
    lifted.append(piece);
  });
  liftedLevel.chooseBin();
  forward(lifted, buffer, false, [&](std::span<float> piece) { liftedLevel.countLow(piece); });
  return steps::Normaliser(liftedLevel.key());
}

// The modulation as the gate's values come, the gate listening to the
// signal at its level (before compression); false when the output had
// enough, which ends the pass: the rest of the spool is not read.
bool StreamEncoder::Impl::modulateGated(Modulation& modulation, std::vector<float>& buffer,
                                        const steps::Normaliser& normalise, double peak) {
  GateStream gate(peak, kSampleRate);
  GateStream speakingGate(peak, kSampleRate, steps::kSpeakingGate);
  std::vector<float> gates, speaking;
  // The samples whose values both gates have given (the speaking gate's
  // come sooner), taken from the front of both.
  const auto modulateKnown = [&] {
    const std::size_t n = options.shown ? std::min(gates.size(), speaking.size()) : gates.size();
    modulation.next(gates, speaking, n);
    gates.erase(gates.begin(), gates.begin() + static_cast<std::ptrdiff_t>(n));
    if (options.shown) {
      speaking.erase(speaking.begin(), speaking.begin() + static_cast<std::ptrdiff_t>(n));
    }
  };
  forward(
      signal, buffer, false,
      [&](std::span<float> piece) {
        for (float& v : piece) v = normalise(v);
        gate.add(piece, gates);
        if (options.shown) speakingGate.add(piece, speaking);
        modulateKnown();
      },
      &modulation.going());
  if (!modulation.going()) return false;
  gate.finish(gates);
  if (options.shown) speakingGate.finish(speaking);
  modulateKnown();
  return true;
}

// The modulation without a gate, a block at a time, until the output has
// had enough.
void StreamEncoder::Impl::modulateUngated(Modulation& modulation) {
  const std::size_t count = signal.size();
  for (std::size_t at = 0; modulation.going() && at < count; at += block) {
    const std::size_t n = std::min(block, count - at);
    modulation.next({}, {}, n);
    tick(n);
  }
}

std::uint64_t modulationCost(Method method) {
  switch (method) {
    case Method::kLookahead:
      return kLookaheadCost;
    case Method::kSign:
    case Method::kDeltaSigma1:
    case Method::kDeltaSigma2:
    case Method::kSpeech:
      break;
  }
  return 1;
}

std::vector<float> gateEnvelopeStreamed(std::span<const float> x, double rate, std::size_t piece,
                                        const steps::GateShape& shape) {
  double peak = 0.0;
  steps::GateEnvelope envelope(rate);
  for (const float v : x) peak = std::max(peak, envelope.step(v));
  GateStream gate(peak, rate, shape);
  std::vector<float> gates;
  piece = std::max<std::size_t>(piece, 1);
  for (std::size_t at = 0; at < x.size(); at += piece) {
    gate.add(x.subspan(at, std::min(piece, x.size() - at)), gates);
  }
  gate.finish(gates);
  return gates;
}

std::vector<std::uint8_t> encodeStreamed(std::span<const float> x, const EncodeOptions& options,
                                         std::size_t block) {
  StreamEncoder encoder(kSampleRate, 1, options, block);
  for (std::size_t at = 0; at < x.size(); at += block) {
    encoder.add(x.subspan(at, std::min(block, x.size() - at)));
  }
  std::vector<std::uint8_t> bytes;
  encoder.encode([&bytes](std::span<const std::uint8_t> piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return true;
  });
  return bytes;
}

}  // namespace malvix::encode
