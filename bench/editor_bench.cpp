// How long one pass of the editor takes from a click to the finished
// picture, for the clicks that redraw the most: the time a click waits for
// its frame, besides the display's own frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "malvix/editor/editor.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "tests/program_setup.hpp"
#include "work/mouse.hpp"

namespace {

using namespace malvix;

// The editor on a recording like the demo (74,514 bytes of speech-like
// bits), its screen built, at the window width given.
struct Editor {
  std::unique_ptr<pc::Machine> m;
  Edit_State e{};

  explicit Editor(int32_t scale) {
    std::vector<uint8_t> bytes(74514);
    uint32_t x = 1;
    for (auto& b : bytes) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(x >> 24);
    }
    m = testing_support::startProgram(bytes, 74514 / 2);
    m->input().useTestClock();
    Edit_Start(e);
    e.Scale = scale;
    e.Offs_Window = 200000;
  }
  // One pass with the button pressed at (x, y), then the release.
  void click(int x, int y, uint16_t buttons = 1) {
    m->input().pushPointer({x, y, buttons});
    Edit_Pass(e);
    m->input().pushPointer({x, y, 0});
    Edit_Pass(e);
  }
};

void Pick(benchmark::State& state) {
  Editor ed(64000);
  for (auto _ : state) {
    ed.click(300, 200);     // pending: the red dot
    ed.click(300, 200, 2);  // cancelled: the readouts
  }
}
BENCHMARK(Pick)->Unit(benchmark::kMicrosecond);

void SetMark(benchmark::State& state) {
  Editor ed(64000);
  for (auto _ : state) {
    ed.click(300, 200);
    ed.click(200, 290);  // Start: the mark panel, the marks, the waveform
  }
}
BENCHMARK(SetMark)->Unit(benchmark::kMicrosecond);

void Scroll(benchmark::State& state) {
  Editor ed(64000);
  int step = 0;
  for (auto _ : state) ed.click(++step % 2 ? 630 : 10, 260);  // the whole waveform
}
BENCHMARK(Scroll)->Unit(benchmark::kMicrosecond);

void Zoom(benchmark::State& state) {
  Editor ed(32000);
  int step = 0;
  for (auto _ : state) ed.click(60, ++step % 2 ? 320 : 290);  // 64,000 and back
}
BENCHMARK(Zoom)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
