// Scales the machine's picture to the window's size on the CPU, sharply:
// each output pixel is the average of the source area it covers. Enlarged,
// every source pixel becomes a block of whole output pixels, and only the
// rows or columns where two source pixels meet are a blend of those two;
// so edges stay crisp and every source pixel keeps the same size within one
// output pixel, at any size and at 4:3.
#pragma once

#include <cstdint>
#include <vector>

#include "host/picture/zeroed_pixels.hpp"

namespace host {

class SharpScaler {
 public:
  // Sets the sizes; cheap when they are what they were.
  void resize(int srcW, int srcH, int dstW, int dstH);

  // Scales `src` (srcW x srcH, 0x00RRGGBB, rows packed) into `dst`, whose
  // rows are `dstPitch` pixels apart.
  void scale(const uint32_t* src, uint32_t* dst, int dstPitch);

  // A rectangle, left and top inclusive, right and bottom exclusive.
  struct Area {
    int left, top, right, bottom;
    bool empty() const { return left >= right || top >= bottom; }
  };
  // The output pixels that source area `changed` reaches.
  Area reach(Area changed) const;
  // Scales only output area `out` (of the whole output, whose top left is
  // at `dst`): the rest of `dst` is left as it is.
  void scale(const uint32_t* src, uint32_t* dst, int dstPitch, Area out);

  int width() const { return dstW_; }
  int height() const { return dstH_; }

 private:
  // The source pixels an output pixel covers on one axis: `count` taps from
  // `first`, their weights (in 256ths, summing to 256) at `weight`.
  struct Span {
    int first;
    int count;
    int weight;
  };
  static void plan(int src, int dst, std::vector<Span>& spans, std::vector<uint32_t>& weights);
  // Where source row `sourceRow`, scaled across, is kept in the ring.
  uint32_t* wideRow(int sourceRow);
  void widen(const uint32_t* in, uint32_t* out, Area area) const;
  void blendRows(const Span& r, uint32_t* out, Area area);

  int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
  std::vector<Span> columns_, rows_;
  std::vector<uint32_t> columnWeights_, rowWeights_;
  // The last source rows scaled across, as many as an output row blends
  // at most, each at its row's place modulo their count.
  int ringRows_ = 1;
  ZeroedPixels wide_;
};

}  // namespace host
