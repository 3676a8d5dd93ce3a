/*
 * Builds the meter line: the peak as dB, a 20-cell bar and a label, the kept samples as m:ss.sss
 * and the bytes with thousands commas.
 */
#include "host/voirec/meter_line.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace voirec {

namespace {

constexpr double kFloorDb = -60.0;

// m:ss.sss of `samples` at `rate`, to the millisecond.
std::string timeText(uint64_t samples, int rate) {
  // Rounded to the nearest millisecond: 72,000 samples at 48,000 Hz gives (72,000,000 + 24,000) /
  // 48,000 = 1500 ms, shown as 0:01.500.
  const uint64_t ms =
      rate > 0 ? (samples * 1000 + static_cast<uint64_t>(rate) / 2) / static_cast<uint64_t>(rate)
               : 0;
  char text[32];
  std::snprintf(
      text, sizeof text, "%llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 60000),
      static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
  return text;
}

std::string withCommas(uint64_t n) {
  std::string digits = std::to_string(n);
  // Commas go in from the right every three digits: 1234567 gets one at 4, then at 1, giving
  // 1,234,567.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

}  // namespace

std::string meterLine(const MeterReading& r) {
  const double db = r.peak > 0.0f ? 20.0 * std::log10(r.peak) : -INFINITY;
  // A peak of 0.25 is about -12.04 dB, and (-12.04 + 60) / 60 * 20 + 0.5 floors to 16 filled
  // cells.
  const int cells =
      std::clamp(static_cast<int>(std::floor((db - kFloorDb) / -kFloorDb * kMeterCells + 0.5)), 0,
                 kMeterCells);
  std::string bar(static_cast<std::size_t>(cells), '=');
  bar.resize(kMeterCells, ' ');
  char level[16];
  if (r.peak >= 1.0f) {
    std::snprintf(level, sizeof level, "  CLIP");
  } else if (db < -99.5) {
    std::snprintf(level, sizeof level, "-inf dB");
  } else {
    std::snprintf(level, sizeof level, "%4.0f dB", db);
  }
  const std::string time = r.waiting ? "waiting for sound" : timeText(r.samples, r.rate);
  return "In " + time + "  [" + bar + "] " + level + "  Out " + withCommas(r.bytes) + " bytes";
}

}  // namespace voirec
