// Times of sample counts for the readouts: 16,500 samples a second.
#include "malvix/display/display.hpp"

namespace malvix {

namespace {
constexpr double kSamplesPerSecond = 16500.0;
constexpr double kSamplesPerMinute = 990000.0;
constexpr double kSecondsPerMinute = 60.0;
}  // namespace

uint16_t Bits_To_Minutes(int32_t Bits) {
  // Truncated to a long, of which the low 16 bits are the result.
  return static_cast<uint16_t>(static_cast<int32_t>(Bits / kSamplesPerMinute));
}

float Bits_To_Seconds(int32_t Bits) {
  auto x = static_cast<float>(Bits / kSamplesPerSecond);
  while (x >= kSecondsPerMinute) x = static_cast<float>(x - kSecondsPerMinute);
  return x;
}

}  // namespace malvix
