/*
 * Builds 16-bit mono PCM WAV headers and writes samples behind them. header() chooses plain RIFF,
 * RIFF with a JUNK placeholder, or RF64. WavWriter::begin writes a header first, write() appends
 * samples and keeps their CRC, and writeTrailer() adds chunks after them. finish() checks the
 * counts promised to begin(), and on a regular file whose header position was noted it overwrites
 * that header with the final sizes.
 */
#include "lib/render/wav_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string_view>

#include "lib/cli/plural.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/write_all.hpp"
#include "lib/render/voice_chunk.hpp"

namespace malvix::render {
namespace {

// Size-field value for a length not given here: a stream's sizes, and RF64's 32-bit sizes, whose
// real values are in ds64.
constexpr uint32_t kUnknown = 0xFFFFFFFF;

// Appends values to `out` little-endian; u32 and u64 are built from halves, low half first.
struct Bytes {
  std::vector<uint8_t>& out;
  void tag(std::string_view id) { out.insert(out.end(), id.begin(), id.end()); }
  void u16(uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
  }
};

// Everything from "fmt " on: the format chunk and the data chunk's head.
void formatAndData(Bytes& b, int rate, uint32_t dataSize) {
  b.tag("fmt ");
  b.u32(16);
  b.u16(1);  // PCM
  b.u16(1);  // mono
  b.u32(static_cast<uint32_t>(rate));
  b.u32(static_cast<uint32_t>(rate) * 2);  // bytes a second
  b.u16(2);                                // bytes a frame
  b.u16(16);                               // bits a sample
  b.tag("data");
  b.u32(dataSize);
}

// The 28 bytes of a ds64 chunk's body, or of the JUNK chunk that keeps its place.
constexpr uint32_t kDs64Size = 28;

// A nullopt `dataBytes` means a stream header, always RIFF. The plain form is 12 + 24 (fmt) + 8
// (data head) = 44 bytes. The reserved form adds 8 + 28 for JUNK to reach 80, as RF64 does (12 +
// 36 + 24 + 8), so either form can overwrite the other in place.
std::vector<uint8_t> header(std::optional<uint64_t> dataBytes, int rate, bool reserved,
                            uint64_t trailer) {
  std::vector<uint8_t> out;
  out.reserve(kRf64HeaderSize);
  Bytes b{out};
  const std::size_t size = reserved ? kRf64HeaderSize : kWavHeaderSize;
  // The RIFF size counts size - 8 + data + trailer, so an 80-byte header leaves 36 fewer bytes for
  // data than a 44-byte one.
  const bool riff = !dataBytes || *dataBytes + trailer <= wavRiffLimit(size);
  if (riff) {
    b.tag("RIFF");
    b.u32(dataBytes ? static_cast<uint32_t>(size - 8 + *dataBytes + trailer) : kUnknown);
    b.tag("WAVE");
    if (reserved) {
      b.tag("JUNK");
      b.u32(kDs64Size);
      out.resize(out.size() + kDs64Size, 0);
    }
    formatAndData(b, rate, dataBytes ? static_cast<uint32_t>(*dataBytes) : kUnknown);
  } else {
    b.tag("RF64");
    b.u32(kUnknown);
    b.tag("WAVE");
    b.tag("ds64");
    b.u32(kDs64Size);
    b.u64(kRf64HeaderSize - 8 + *dataBytes + trailer);  // RIFF size
    b.u64(*dataBytes);                                  // data size
    b.u64(*dataBytes / 2);                              // sample frames
    b.u32(0);                                           // no table of other chunks' sizes
    formatAndData(b, rate, kUnknown);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> wavHeader(uint64_t dataBytes, int rate, bool reserved, uint64_t trailerBytes) {
  return header(dataBytes, rate,
                reserved || dataBytes + trailerBytes > wavRiffLimit(kWavHeaderSize), trailerBytes);
}

std::vector<uint8_t> wavStreamHeader(int rate, bool reserved) {
  return header(std::nullopt, rate, reserved, 0);
}

bool WavWriter::begin(int fd, std::optional<uint64_t> frames, int rate, std::string& error,
                      uint64_t trailerBytes) {
  fd_ = fd;
  rate_ = rate;
  promised_ = frames;
  // Only a final header counts the trailer up front; finish() compares trailer_ with it.
  promisedTrailer_ = frames ? trailerBytes : 0;
  trailer_ = 0;
  frames_ = 0;
  crc_ = 0;
  headerAt_.reset();
  if (!frames) {
    // A regular file written from where it stands (not appended to) lets
    // the header be rewritten at its place once the size is known.
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 && (flags & O_APPEND) == 0 &&
        at >= 0) {
      headerAt_ = at;
    }
  }
  // The 80-byte reserved stream header is chosen only when finish() will overwrite it, because the
  // final header may be RF64 and must fit exactly.
  const std::vector<uint8_t> head = frames ? wavHeader(*frames * 2, rate, false, promisedTrailer_)
                                           : wavStreamHeader(rate, headerAt_.has_value());
  return files::writeAll(fd_, head, error);
}

bool WavWriter::write(const std::vector<int16_t>& samples, std::string& error) {
  bytes_.resize(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<uint16_t>(samples[i]);
    bytes_[2 * i] = static_cast<uint8_t>(v);
    bytes_[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  // Only a stream header that stays as written is capped. Example: with 10 bytes written, a limit
  // of 15 and 4 new samples (8 bytes), room is 5 rounded down to 4, so two whole samples are
  // written and checked before the call fails.
  if (!promised_ && !headerAt_ && frames_ * 2 + bytes_.size() > streamLimit_) {
    const uint64_t room = (streamLimit_ - frames_ * 2) & ~uint64_t{1};
    frames_ += room / 2;
    crc_ = crc32(std::span(bytes_).first(static_cast<std::size_t>(room)), crc_);
    if (!files::writeAll(fd_, std::span(bytes_).first(static_cast<std::size_t>(room)), error)) {
      return false;
    }
    error = "past " + std::to_string(streamLimit_) +
            " bytes of samples, which a WAV header of unknown length cannot give; --to gives "
            "the length";
    return false;
  }
  frames_ += samples.size();
  crc_ = crc32(bytes_, crc_);
  return files::writeAll(fd_, bytes_, error);
}

bool WavWriter::writeTrailer(std::span<const uint8_t> bytes, std::string& error) {
  // Behind a stream header that stays as written, the bytes are dropped and the call still
  // succeeds.
  if (!takesTrailer()) return true;
  trailer_ += bytes.size();
  return files::writeAll(fd_, bytes, error);
}

bool WavWriter::finish(std::string& error) {
  if (promised_ && *promised_ != frames_) {
    error = "wrote " + cli::counted(frames_, "sample", "samples") + " of the " +
            std::to_string(*promised_) + " its header gives";
    return false;
  }
  if (promised_ && promisedTrailer_ != trailer_) {
    error = "wrote " + cli::counted(trailer_, "byte", "bytes") + " after the samples of the " +
            std::to_string(promisedTrailer_) + " its header gives";
    return false;
  }
  if (!headerAt_) return true;
  // Passing reserved keeps this header at 80 bytes, the size begin() wrote at *headerAt_.
  const std::vector<uint8_t> head = wavHeader(frames_ * 2, rate_, true, trailer_);
  std::size_t done = 0;
  while (done < head.size()) {
    // pwrite leaves the descriptor's position after the samples and trailer. A short write
    // continues, an interrupted one is retried, and a zero-byte write is reported as EIO.
    const ssize_t n = ::pwrite(fd_, head.data() + done, head.size() - done,
                               *headerAt_ + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = files::errorText(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace malvix::render
