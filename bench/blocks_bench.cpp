// The editor's block operations on a 100 KB block of a recording as large
// as the 640 KiB machine holds beside it, each beside the host's own
// memmove, memset or table lookup of the same bytes: the floor.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "malvix/editor/editor.hpp"
#include "malvix/layout.hpp"
#include "malvix/voice_buffer.hpp"
#include "platform/machine.hpp"
#include "tests/program_setup.hpp"

namespace {

using namespace malvix;

constexpr int32_t kBlock = 100'000;
constexpr int32_t kRecording = 200'000;
constexpr int32_t kRoom = 110'000;

// The program with a recording of kRecording bytes, room for a copy of the
// block, and block 1 on bytes 50,000 to 149,999.
struct Blocks {
  std::unique_ptr<pc::Machine> m;
  Edit_State e{};

  Blocks() {
    std::vector<uint8_t> bytes(kRecording);
    uint32_t x = 1;
    for (auto& b : bytes) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(x >> 24);
    }
    m = testing_support::startProgram(bytes, kRoom);
    Edit_Start(e);
  }
  // Puts the recording's length and the marks back as they were.
  void reset() {
    Play_Len = kRecording;
    e.Mark[2] = 50'000;
    e.Mark[3] = 50'000 + kBlock - 1;
    e.Mark[4] = 170'000;
    e.Mark[5] = 0;
  }
};

// One block operation again and again on the same recording and marks.
template <typename Operation>
void timeBlockOperation(benchmark::State& state, Operation operation, int32_t bytes) {
  Blocks b;
  for (auto _ : state) {
    b.reset();
    operation(b.e);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void Erase(benchmark::State& state) {
  timeBlockOperation(
      state, [](Edit_State& e) { malvix::Erase(e, 2); }, kBlock);
}
void Delete(benchmark::State& state) {
  timeBlockOperation(
      state, [](Edit_State& e) { malvix::Delete(e, 2); }, kRecording - 50'000 - kBlock);
}
void Copy(benchmark::State& state) {
  timeBlockOperation(
      state, [](Edit_State& e) { Copy_Or_Move(e, 2, kCopy.box.left); }, kBlock);
}
void Move(benchmark::State& state) {
  timeBlockOperation(
      state, [](Edit_State& e) { Copy_Or_Move(e, 2, kMove.box.right); }, kBlock);
}
void Reverse(benchmark::State& state) {
  timeBlockOperation(
      state, [](Edit_State& e) { malvix::Reverse(e, 2); }, kBlock);
}

// The floors: the same bytes in host memory.
void HostMemset(benchmark::State& state) {
  std::vector<uint8_t> buf(kRecording + kRoom);
  for (auto _ : state) {
    std::memset(buf.data() + 50'000, 0xFF, kBlock);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
}

void HostMemmove(benchmark::State& state) {
  std::vector<uint8_t> buf(kRecording + kRoom);
  for (auto _ : state) {
    std::memmove(buf.data() + 50'000, buf.data() + 50'000 + kBlock, kBlock);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
}

void HostReverseByTable(benchmark::State& state) {
  std::array<uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(255 - v);
  std::vector<uint8_t> from(kBlock), to(kBlock);
  for (auto _ : state) {
    for (int32_t i = 0; i < kBlock; ++i) to[i] = table[from[kBlock - 1 - i]];
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
}

}  // namespace

BENCHMARK(Erase)->Unit(benchmark::kMicrosecond);
BENCHMARK(HostMemset)->Unit(benchmark::kMicrosecond);
BENCHMARK(Delete)->Unit(benchmark::kMicrosecond);
BENCHMARK(Copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(Move)->Unit(benchmark::kMicrosecond);
BENCHMARK(HostMemmove)->Unit(benchmark::kMicrosecond);
BENCHMARK(Reverse)->Unit(benchmark::kMicrosecond);
BENCHMARK(HostReverseByTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
