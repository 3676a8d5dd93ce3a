// What voirec's encoding as it records costs and how late its bits are:
// LiveEncoder on a minute of sound at 48 kHz in SDL's buffers of 1,024
// samples, the CPU time a buffer takes (against the 21.3 ms it lasts), and
// the resampler's delay, the only delay of the chain (each bit is decided
// as its sample arrives). bench/voirec_bench.sh measures the whole program.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "lib/encode/live_encode.hpp"

int main() {
  constexpr int kRate = 48000;
  constexpr std::size_t kBuffer = 1024;
  std::vector<float> x(60 * kRate);
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    x[n] = static_cast<float>(0.4 * std::sin(2 * M_PI * (200 + 50 * std::sin(t)) * t) *
                              (std::fmod(t, 1.0) < 0.7 ? 1.0 : 0.02));
  }
  malvix::encode::LiveEncoder live(kRate);
  std::vector<uint8_t> bytes;
  timespec a{}, b{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  double worst = 0.0;
  for (std::size_t at = 0; at + kBuffer <= x.size(); at += kBuffer) {
    const auto start = std::chrono::steady_clock::now();
    bytes.clear();
    live.add(std::span(x).subspan(at, kBuffer), bytes);
    worst = std::max(
        worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  const double cpu =
      static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
  const std::size_t whole = x.size() / kBuffer;  // the buffers fed
  const double buffers = static_cast<double>(whole);
  std::printf("live encoding, 60 s at 48 kHz in buffers of %zu samples (%.1f ms):\n", kBuffer,
              1000.0 * kBuffer / kRate);
  std::printf("  CPU %.3f s: %.3f %% of a core; %.1f us a buffer on average, %.1f us at worst\n",
              cpu, 100.0 * cpu / 60.0, 1e6 * cpu / buffers, 1e6 * worst);
  std::printf("  resampler's delay %.2f ms\n", 1000.0 * live.delay());
  return 0;
}
