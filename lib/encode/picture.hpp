// How plainly the editor's waveform shows the words: the trace computed from
// the bits as the editor draws it, the columns where the source is speaking,
// and how well one look at the trace tells the two apart.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace malvix::encode {

// The editor's wave area: 640 columns, levels 0..149.
inline constexpr int kViewColumns = 640;
inline constexpr int kViewTopLevel = 149;
// The editor's widest view and the one it opens with, in samples a screen.
inline constexpr std::int32_t kWidestView = 64000;
inline constexpr std::int32_t kOpeningView = 8000;

// One column of the trace: the samples it stands for, [begin, end), and
// its height, 0..kViewTopLevel.
struct TraceColumn {
  std::int64_t begin = 0, end = 0;
  int height = 0;
};

// The trace of the screen of `scale` samples from sample `offset`, as the
// editor draws it: first the level the path starts from at the left edge
// (from the 1000 samples before the screen), then each column drawn, the
// highest level a rising step reached among its samples (a 0 raises the
// level, a 1 lowers it, clamped to 0..149). The first column is one sample,
// the others scale / 640; a column the recording ends within is not drawn.
// `bytes` holds the samples, eight a byte, the first in the top bit.
struct Screen {
  int startLevel = 0;
  std::vector<TraceColumn> columns;
};
Screen screenTrace(std::span<const std::uint8_t> bytes, std::int32_t offset, std::int32_t scale);

// The screens a user pages through from the start, a whole screen a step.
std::vector<Screen> pagedTrace(std::span<const std::uint8_t> bytes, std::int32_t scale);

// Whether the source speaks at each column: the energy of the 20 ms of
// `source` (at the voice rate, sample n under bit n) centred on the
// column is within 30 dB of the loudest such 20 ms of the whole source.
std::vector<bool> speaking(std::span<const float> source, std::span<const TraceColumn> columns);

// How plainly the trace of the screens paged through at `scale` shows
// speech apart from pauses, as a person looking for a word sees it: the
// balanced accuracy (the mean of the shares of speech and of pause columns
// told right) of the best single threshold, on the column's height or on
// its motion (the mean rise or fall of the path into and out of it),
// whichever tells them better, both in steps of 5 pixels, since a smaller
// difference does not catch the eye. 0.5: the picture shows nothing; 1:
// every column told right. Nullopt when the source has no speech or no
// pause to tell.
std::optional<double> pictureScore(std::span<const std::uint8_t> bytes,
                                   std::span<const float> source, std::int32_t scale);

}  // namespace malvix::encode
