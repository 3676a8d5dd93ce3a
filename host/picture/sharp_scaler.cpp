#include "host/picture/sharp_scaler.hpp"

#include <algorithm>

namespace host {
namespace {

// Weighted sums of pixels, two channels at a time: red and blue in one word,
// green in another, each with room for a weight of up to 256.
inline uint32_t blend(const uint32_t* const* pixels, const uint32_t* weights, int count) {
  uint32_t rb = 0, g = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t p = *pixels[i];
    rb += (p & 0xFF00FFu) * weights[i];
    g += (p & 0x00FF00u) * weights[i];
  }
  return ((rb >> 8) & 0xFF00FFu) | ((g >> 8) & 0x00FF00u);
}

}  // namespace

void SharpScaler::plan(int src, int dst, std::vector<Span>& spans, std::vector<uint32_t>& weights) {
  spans.clear();
  weights.clear();
  // Output pixel o covers [o * src, (o + 1) * src) in units where a source
  // pixel is dst wide.
  const auto s = static_cast<int64_t>(src), d = static_cast<int64_t>(dst);
  for (int64_t o = 0; o < d; ++o) {
    const int64_t begin = o * s, end = (o + 1) * s;
    const auto first = static_cast<int>(begin / d);
    const auto last = static_cast<int>((end - 1) / d);
    Span span{first, last - first + 1, static_cast<int>(weights.size())};
    uint32_t given = 0;
    for (int k = first; k <= last; ++k) {
      const int64_t overlap = std::min<int64_t>((k + 1) * d, end) - std::max<int64_t>(k * d, begin);
      auto w = std::min(static_cast<uint32_t>((overlap * 256 + s / 2) / s), 256 - given);
      if (k == last) w = 256 - given;
      given += w;
      weights.push_back(w);
    }
    spans.push_back(span);
  }
}

void SharpScaler::resize(int srcW, int srcH, int dstW, int dstH) {
  if (srcW == srcW_ && srcH == srcH_ && dstW == dstW_ && dstH == dstH_) return;
  srcW_ = srcW;
  srcH_ = srcH;
  dstW_ = dstW;
  dstH_ = dstH;
  plan(srcW, dstW, columns_, columnWeights_);
  plan(srcH, dstH, rows_, rowWeights_);
  // As many wide rows as an output row blends at most.
  ringRows_ = 1;
  for (const Span& r : rows_) ringRows_ = std::max(ringRows_, r.count);
  wide_ = ZeroedPixels(static_cast<std::size_t>(ringRows_) * static_cast<std::size_t>(dstW));
}

SharpScaler::Area SharpScaler::reach(Area changed) const {
  if (changed.empty() || srcW_ == 0 || srcH_ == 0) return Area{0, 0, 0, 0};
  // Output pixel o covers source [o * src / dst, (o + 1) * src / dst).
  const auto first = [](int s, int src, int dst) {
    return static_cast<int>(int64_t{s} * dst / src);
  };
  const auto end = [](int s, int src, int dst) {
    return static_cast<int>((int64_t{s} * dst + src - 1) / src);
  };
  return Area{std::max(0, first(changed.left, srcW_, dstW_)),
              std::max(0, first(changed.top, srcH_, dstH_)),
              std::min(dstW_, end(changed.right, srcW_, dstW_)),
              std::min(dstH_, end(changed.bottom, srcH_, dstH_))};
}

void SharpScaler::scale(const uint32_t* src, uint32_t* dst, int dstPitch) {
  scale(src, dst, dstPitch, Area{0, 0, dstW_, dstH_});
}

void SharpScaler::scale(const uint32_t* src, uint32_t* dst, int dstPitch, Area area) {
  area.left = std::max(area.left, 0);
  area.top = std::max(area.top, 0);
  area.right = std::min(area.right, dstW_);
  area.bottom = std::min(area.bottom, dstH_);
  if (area.empty()) return;
  // Each output row from the one or two (more when shrinking) source rows
  // it covers, each of them scaled across once, when first needed, into a
  // ring of the last few: the rows needed only move down.
  int widened = -1;  // the last source row scaled across
  for (int y = area.top; y < area.bottom; ++y) {
    const Span& r = rows_[static_cast<std::size_t>(y)];
    for (int s = std::max(widened + 1, r.first); s < r.first + r.count; ++s) {
      widen(src + static_cast<std::ptrdiff_t>(s) * srcW_, wideRow(s), area);
    }
    widened = std::max(widened, r.first + r.count - 1);
    blendRows(r, dst + static_cast<std::ptrdiff_t>(y) * dstPitch, area);
  }
}

uint32_t* SharpScaler::wideRow(int sourceRow) {
  return wide_.data() + static_cast<std::ptrdiff_t>(sourceRow % ringRows_) * dstW_;
}

// One source row scaled across, the area's columns only. The window is
// never below half the picture's size, so an output pixel covers at most
// three source pixels a side; 64 is a bound, not a limit.
void SharpScaler::widen(const uint32_t* in, uint32_t* out, Area area) const {
  const uint32_t* taps[64];
  for (int x = area.left; x < area.right; ++x) {
    const Span& c = columns_[static_cast<std::size_t>(x)];
    if (c.count == 1) {
      out[x] = in[c.first];
      continue;
    }
    const int n = std::min(c.count, 64);
    for (int i = 0; i < n; ++i) taps[i] = in + c.first + i;
    out[x] = blend(taps, columnWeights_.data() + c.weight, n);
  }
}

// One output row, the area's columns, from the wide rows `r` covers.
void SharpScaler::blendRows(const Span& r, uint32_t* out, Area area) {
  const uint32_t* first = wideRow(r.first);
  if (r.count == 1) {
    std::copy(first + area.left, first + area.right, out + area.left);
    return;
  }
  const uint32_t* w = rowWeights_.data() + r.weight;
  if (r.count == 2) {
    const uint32_t* second = wideRow(r.first + 1);
    const uint32_t w0 = w[0], w1 = w[1];
    for (int x = area.left; x < area.right; ++x) {
      const uint32_t a = first[x], b = second[x];
      const uint32_t rb = (a & 0xFF00FFu) * w0 + (b & 0xFF00FFu) * w1;
      const uint32_t g = (a & 0x00FF00u) * w0 + (b & 0x00FF00u) * w1;
      out[x] = ((rb >> 8) & 0xFF00FFu) | ((g >> 8) & 0x00FF00u);
    }
    return;
  }
  const int n = std::min(r.count, 64);
  const uint32_t* rows[64];
  for (int i = 0; i < n; ++i) rows[i] = wideRow(r.first + i);
  const uint32_t* taps[64];
  for (int x = area.left; x < area.right; ++x) {
    for (int i = 0; i < n; ++i) taps[i] = rows[i] + x;
    out[x] = blend(taps, w, n);
  }
}

}  // namespace host
