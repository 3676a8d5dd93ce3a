/*
 * Rebuilds, from the packed bits, the waveform the editor draws and scores how well it separates
 * speech from pauses. `pictureScore` pages through the recording with `pagedTrace`. That calls
 * `screenTrace` once per screen, which walks the bits with `step` into per-column peak heights.
 * `speaking` labels each column from the source's energy, and `bestSplit` finds the threshold on
 * height or motion that best matches those labels.
 */
#include "lib/encode/picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "lib/encode/encode.hpp"

namespace malvix::encode {
namespace {

// Samples before the screen integrated to find the level at its left edge.
constexpr std::int64_t kPreRoll = 1000;
// What an eye tells apart at a glance: heights and motions in steps of 5
// pixels, a thirtieth of the wave area.
constexpr double kVisibleStep = 5.0;

int sampleAt(std::span<const std::uint8_t> bytes, std::int64_t p) {
  // Bit p sits in byte p / 8, counted from the top bit: p = 10 is byte 1 shifted right by 5. p
  // must be below eight times the byte count.
  return (bytes[static_cast<std::size_t>(p / 8)] >> (7 - p % 8)) & 1;
}

// Steps the level with sample p and returns the sample.
int step(std::span<const std::uint8_t> bytes, std::int64_t p, int& level) {
  const int sample = sampleAt(bytes, p);
  if (sample == 1) {
    level = std::max(level - 1, 0);
  } else {
    level = std::min(level + 1, kViewTopLevel);
  }
  return sample;
}

// The best balanced accuracy of one threshold on `value`, either side.
double bestSplit(std::span<const double> value, const std::vector<bool>& speech) {
  std::vector<std::size_t> order(value.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return value[a] < value[b]; });
  const auto speechCount = static_cast<double>(std::count(speech.begin(), speech.end(), true));
  const double pauseCount = static_cast<double>(speech.size()) - speechCount;
  // Columns at or below the threshold taken as pauses.
  double pausesBelow = 0.0, speechBelow = 0.0, best = 0.5;
  for (std::size_t i = 0; i < order.size(); ++i) {
    (speech[order[i]] ? speechBelow : pausesBelow) += 1.0;
    // Equal values are counted together, so no threshold falls between two columns of the same
    // value.
    if (i + 1 < order.size() && value[order[i + 1]] == value[order[i]]) continue;
    // Both counts must be nonzero to avoid dividing by zero; pictureScore returns before calling
    // this when either class is empty.
    const double accuracy =
        0.5 * (pausesBelow / pauseCount + (speechCount - speechBelow) / speechCount);
    // 1 - accuracy is the same threshold read the other way, with speech below it. Values
    // {1,2,3,4} labelled pause, pause, speech, speech give 1 after the second value.
    best = std::max({best, accuracy, 1.0 - accuracy});
  }
  return best;
}

}  // namespace

Screen screenTrace(std::span<const std::uint8_t> bytes, std::int32_t offset, std::int32_t scale) {
  Screen screen;
  const auto length = static_cast<std::int64_t>(bytes.size()) * 8;
  // Below 640 samples a screen, factor would be 0, so nothing is drawn.
  if (scale < kViewColumns) return screen;
  int level = 0;
  for (std::int64_t p = std::max<std::int64_t>(offset - kPreRoll, 0); p < offset; ++p) {
    step(bytes, p, level);
  }
  screen.startLevel = level;
  // For example, a scale of 8000 gives 12 samples per column; the loop stops at 639 columns.
  const std::int64_t factor = scale / kViewColumns;
  int peak = 0;
  std::int64_t begin = offset;
  for (std::int64_t p = offset; p < length && screen.columns.size() + 1 < kViewColumns; ++p) {
    // Only rising steps (a 0 bit) can set the column's peak.
    if (step(bytes, p, level) == 0 && level > peak) peak = level;
    // The first column is the screen's first sample alone.
    if (p == begin + (begin == offset ? 0 : factor - 1)) {
      screen.columns.push_back({begin, p + 1, peak});
      peak = 0;
      begin = p + 1;
    }
  }
  return screen;
}

std::vector<Screen> pagedTrace(std::span<const std::uint8_t> bytes, std::int32_t scale) {
  std::vector<Screen> screens;
  const auto length = static_cast<std::int64_t>(bytes.size()) * 8;
  for (std::int64_t offset = 0; offset < length; offset += scale) {
    screens.push_back(screenTrace(bytes, static_cast<std::int32_t>(offset), scale));
  }
  return screens;
}

std::vector<bool> speaking(std::span<const float> source, std::span<const TraceColumn> columns) {
  // Prefix sums of squared samples, so any window's mean energy is a single difference.
  std::vector<double> sums(source.size() + 1, 0.0);
  for (std::size_t n = 0; n < source.size(); ++n) {
    sums[n + 1] = sums[n] + static_cast<double>(source[n]) * source[n];
  }
  const auto half = static_cast<std::int64_t>(0.010 * kSampleRate);
  const auto last = static_cast<std::int64_t>(source.size());
  const auto energy = [&](std::int64_t middle) {
    const std::int64_t from = std::clamp<std::int64_t>(middle - half, 0, last);
    const std::int64_t to = std::clamp<std::int64_t>(middle + half, 0, last);
    return to > from ? (sums[static_cast<std::size_t>(to)] - sums[static_cast<std::size_t>(from)]) /
                           static_cast<double>(to - from)
                     : 0.0;
  };
  double loudest = 0.0;
  // The loudest 20 ms window is searched on a grid of half / 2 samples.
  for (std::int64_t n = 0; n < last; n += half / 2) loudest = std::max(loudest, energy(n));
  std::vector<bool> out;
  out.reserve(columns.size());
  for (const TraceColumn& c : columns) {
    // 1e-3 is the 30 dB limit. The window is centred on the column's middle sample.
    out.push_back(loudest > 0.0 && energy((c.begin + c.end) / 2) > loudest * 1e-3);
  }
  return out;
}

std::optional<double> pictureScore(std::span<const std::uint8_t> bytes,
                                   std::span<const float> source, std::int32_t scale) {
  std::vector<TraceColumn> columns;
  std::vector<double> height, motion;
  for (const Screen& s : pagedTrace(bytes, scale)) {
    int before = s.startLevel;
    for (std::size_t c = 0; c < s.columns.size(); ++c) {
      const int h = s.columns[c].height;
      // The last column of a screen uses its own height as the level it leads into.
      const int after = c + 1 < s.columns.size() ? s.columns[c + 1].height : h;
      columns.push_back(s.columns[c]);
      // Heights are floored into 5-pixel steps, so 23 becomes 4. With before 10, h 23 and after
      // 20, motion is floor(0.5 * (13 + 3) / 5) = 1.
      height.push_back(std::floor(h / kVisibleStep));
      motion.push_back(
          std::floor(0.5 * (std::abs(h - before) + std::abs(after - h)) / kVisibleStep));
      before = h;
    }
  }
  const std::vector<bool> speech = speaking(source, columns);
  const auto said = std::count(speech.begin(), speech.end(), true);
  // bestSplit needs both speech and pause columns.
  if (said == 0 || said == static_cast<std::ptrdiff_t>(speech.size())) return std::nullopt;
  return std::max(bestSplit(height, speech), bestSplit(motion, speech));
}

}  // namespace malvix::encode
