// Loading C:ZAR.VOI: any file, any amount of conventional memory, and a DOS
// read that may fail or fall short.
//
// Input:
//   u16 memory (1 + n % 640 KiB),
//   u8 read fault: 0 none; else request (n & 0x0F) + 1 fails as kind n >> 4:
//     0-7 a short count (kind * 4,096 bytes, below the request), 8-15 a DOS
//     error,
//   u24 extension E (mod 1 MiB),
//   the rest: the file's first bytes; a file of E more bytes repeats them.
//
// Checks: status 0 or 3, exactly 3 when the sizing rule leaves no buffer or
// a read falls short; on 0, Buf_Len = min(F - 32,767, floor(1.5 L)),
// Play_Len = min(L, floor(0.9 Buf_Len)) and the buffer holds the file's
// first Play_Len bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_bytes.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace malvix;
using fuzzing::failf;

constexpr int64_t kReserve = 32767;
constexpr int64_t kReadChunk = 32767;

// Drive C: made once for the whole run, removed when the process ends.
const std::string& driveCDirectory() {
  static const testing_support::TempDir dir;
  static const std::string path = dir.str();
  return path;
}

// The voice file: the input's bytes, repeated over `extension` more when
// there are any, written to drive C as ZAR.VOI.
std::vector<uint8_t> writeVoiceFile(const fuzzing::Bytes& in, uint32_t extension) {
  const std::vector<uint8_t> head(in.here(), in.here() + in.left());
  std::vector<uint8_t> file = head;
  if (!head.empty()) {
    file.resize(head.size() + extension);
    for (std::size_t i = head.size(); i < file.size(); ++i) file[i] = file[i - head.size()];
  }
  std::ofstream out(std::filesystem::path(driveCDirectory()) / "ZAR.VOI",
                    std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out) failf("cannot write the voice file");
  return file;
}

// DOS's reads with the input's fault: request (fault & 0x0F) + 1 fails as
// kind fault >> 4, and what it did to loading.
struct FaultyReads {
  uint8_t fault = 0;
  int request = 0;
  bool shortRead = false;     // a request that the fault left short
  bool errorAsCount = false;  // an error taken for a full read

  int faultRequest() const { return (fault & 0x0F) + 1; }

  std::optional<int> read(uint16_t n) {
    if (fault == 0 || ++request != faultRequest()) return std::nullopt;
    const int faultKind = fault >> 4;
    if (faultKind >= 8) {
      // A DOS error code. Loading compares AX with the count without
      // looking at the carry, so a code equal to the count passes for a
      // full read (and the bytes are not there).
      if (faultKind == n) {
        errorAsCount = true;
      } else {
        shortRead = true;
      }
      return -faultKind;
    }
    const int count = faultKind * 4096;
    if (count < n) shortRead = true;
    return count;
  }
};

// What loading `file` left, against the sizing rule in exact arithmetic
// with `free` bytes of far memory.
void checkLoaded(int status, const std::vector<uint8_t>& file, int64_t free, int memoryKb,
                 const FaultyReads& reads) {
  const auto fileLength = static_cast<int64_t>(file.size());
  const int64_t bufLen = std::min(free - kReserve, 3 * fileLength / 2);
  const int64_t playLen = std::min(fileLength, 9 * bufLen / 10);
  const bool sized = bufLen > 0;
  const int expected = !sized || reads.shortRead ? 3 : 0;

  if (status != 0 && status != 3) failf("status %d", status);
  if (status != expected) {
    failf("status %d, expected %d: file %lld bytes, %d KiB, %lld free, fault %#x", status, expected,
          static_cast<long long>(fileLength), memoryKb, static_cast<long long>(free), reads.fault);
  }
  if (sized && reads.fault != 0 &&
      reads.faultRequest() <= (playLen + kReadChunk - 1) / kReadChunk &&
      reads.request < reads.faultRequest()) {
    failf("request %d was never made", reads.faultRequest());
  }
  if (status != 0) return;
  if (Play_Len > Buf_Len) failf("Play_Len %d > Buf_Len %d", Play_Len, Buf_Len);
  if (Buf_Len != bufLen || Play_Len != playLen) {
    failf("Buf_Len %d, Play_Len %d; expected %lld, %lld (file %lld bytes, %lld free)", Buf_Len,
          Play_Len, static_cast<long long>(bufLen), static_cast<long long>(playLen),
          static_cast<long long>(fileLength), static_cast<long long>(free));
  }
  for (int32_t i = 0; i < Play_Len && !reads.errorAsCount; ++i) {
    const uint8_t b = Buf[i];
    if (b != file[static_cast<std::size_t>(i)]) {
      failf("buffer byte %d is %#x, the file's %#x", i, b, file[static_cast<std::size_t>(i)]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::Bytes in(data, size);
  const int memoryKb = 1 + in.u16() % 640;
  FaultyReads reads;
  reads.fault = in.u8();
  const uint32_t extension = (uint32_t{in.u16()} | (uint32_t{in.u8()} << 16)) % (1u << 20);
  const std::vector<uint8_t> file = writeVoiceFile(in, extension);

  pc::MachineConfig c;
  c.driveC = driveCDirectory();
  c.memoryKb = memoryKb;
  c.err = [](std::string_view) {};
  c.out = [](std::string_view) {};
  auto m = std::make_unique<pc::Machine>(c);
  Reset_Program();
  m->dos().setReadFault([&reads](uint16_t n) { return reads.read(n); });
  const int64_t free = pc::farcoreleft();
  const int status = m->run([] { Load_Voice(); });
  checkLoaded(status, file, free, memoryKb, reads);
  m.reset();
  return 0;
}
