// The window's CPU scaler: the picture at any window size, sharp.
#include "host/picture/sharp_scaler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kW = 640, kH = 350;

struct Size {
  int w, h;
};

// The default window, the smallest one, full screen on common displays,
// and sizes in between.
constexpr Size kSizes[] = {{1280, 960},  {640, 480},  {320, 240}, {1920, 1440},
                           {1440, 1080}, {1000, 750}, {427, 320}, {2560, 1920}};

std::vector<uint32_t> scaled(const std::vector<uint32_t>& src, Size to) {
  host::SharpScaler scaler;
  scaler.resize(kW, kH, to.w, to.h);
  std::vector<uint32_t> out(static_cast<std::size_t>(to.w) * to.h, 0xDEADBEEF);
  scaler.scale(src.data(), out.data(), to.w);
  return out;
}

uint32_t channel(uint32_t p, int c) {
  return (p >> (8 * c)) & 0xFF;
}

TEST(SharpScaler, OneColourStaysExactlyThatColourAtEverySize) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    for (const uint32_t colour : {0x00FFFFFFu, 0x00AA5500u, 0x00000000u, 0x0055FF55u}) {
      const auto out = scaled(std::vector<uint32_t>(kW * kH, colour), size);
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](uint32_t p) { return p == colour; }))
          << std::hex << colour;
    }
  }
}

// Each output pixel is a blend of the source pixels under it: enlarged, of
// at most two a side, and each channel between their least and greatest.
TEST(SharpScaler, EachOutputPixelIsABlendOfTheSourcePixelsUnderIt) {
  std::mt19937 random(7);
  std::vector<uint32_t> src(kW * kH);
  for (auto& p : src) p = random() & 0x00FFFFFFu;
  for (const Size size : kSizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    const auto out = scaled(src, size);
    for (int y = 0; y < size.h; ++y) {
      const int y0 = y * kH / size.h, y1 = ((y + 1) * kH - 1) / size.h;
      if (size.h >= kH) {
        ASSERT_LE(y1 - y0, 1) << "row " << y;
      }
      for (int x = 0; x < size.w; ++x) {
        const int x0 = x * kW / size.w, x1 = ((x + 1) * kW - 1) / size.w;
        const uint32_t p = out[static_cast<std::size_t>(y) * size.w + x];
        for (int c = 0; c < 3; ++c) {
          uint32_t low = 255, high = 0;
          for (int sy = y0; sy <= y1; ++sy) {
            for (int sx = x0; sx <= x1; ++sx) {
              const uint32_t v = channel(src[static_cast<std::size_t>(sy) * kW + sx], c);
              low = std::min(low, v);
              high = std::max(high, v);
            }
          }
          ASSERT_GE(channel(p, c), low) << x << "," << y;
          ASSERT_LE(channel(p, c), high) << x << "," << y;
        }
        ASSERT_EQ(p >> 24, 0u);
      }
    }
  }
}

// At the default size every source pixel is exactly two columns wide, and
// the rows inside a source row (not where two meet) are its pixels exactly.
TEST(SharpScaler, TheDefaultWindowDoublesColumnsExactly) {
  std::vector<uint32_t> src(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) src[y * kW + x] = (x + y) % 2 ? 0x00FFFFFFu : 0x000000AAu;
  }
  const auto out = scaled(src, {1280, 960});
  int exactRows = 0;
  for (int y = 0; y < 960; ++y) {
    if ((y * kH) / 960 != ((y + 1) * kH - 1) / 960) continue;  // a row where two meet
    ++exactRows;
    const int sy = y * kH / 960;
    for (int x = 0; x < 1280; ++x) {
      ASSERT_EQ(out[y * 1280 + x], src[sy * kW + x / 2]) << x << "," << y;
    }
  }
  // 350 source rows over 960: all but the 349 seams are exact.
  EXPECT_GE(exactRows, 960 - 349);
}

// The brightness of one lit source pixel spreads over the area it covers,
// whatever the size: its total is its area at that size.
TEST(SharpScaler, ALitPixelKeepsItsArea) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{321, 175}, std::pair{639, 349}}) {
      std::vector<uint32_t> src(kW * kH, 0);
      src[y * kW + x] = 0x000000FFu;
      const auto out = scaled(src, size);
      double total = 0;
      for (const uint32_t p : out) total += channel(p, 0) / 255.0;
      const double area = double(size.w) / kW * size.h / kH;
      EXPECT_NEAR(total, area, 0.05 + area * 0.05) << x << "," << y;
    }
  }
}

// Scaling again only what a change reaches gives the same picture as
// scaling all of it: the reach misses no output pixel the change touches.
TEST(SharpScaler, RescalingWhatAChangeReachesEqualsRescalingEverything) {
  std::mt19937 random(11);
  std::vector<uint32_t> before(kW * kH);
  for (auto& p : before) p = random() & 0x00FFFFFFu;
  const host::SharpScaler::Area changes[] = {{0, 0, 1, 1},       {639, 349, 640, 350},
                                             {8, 14, 16, 28},    {100, 0, 101, 350},
                                             {0, 200, 640, 201}, {0, 0, 640, 350}};
  for (const Size size : kSizes) {
    for (const auto& change : changes) {
      SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " change at " +
                   std::to_string(change.left) + "," + std::to_string(change.top));
      std::vector<uint32_t> after = before;
      for (int y = change.top; y < change.bottom; ++y) {
        for (int x = change.left; x < change.right; ++x) after[y * kW + x] ^= 0x00FFFFFFu;
      }
      host::SharpScaler scaler;
      scaler.resize(kW, kH, size.w, size.h);
      std::vector<uint32_t> shown(static_cast<std::size_t>(size.w) * size.h);
      scaler.scale(before.data(), shown.data(), size.w);
      scaler.scale(after.data(), shown.data(), size.w, scaler.reach(change));
      ASSERT_EQ(shown, scaled(after, size));
    }
  }
}

}  // namespace
