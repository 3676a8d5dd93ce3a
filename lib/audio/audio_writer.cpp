/*
 * Renders voice bytes to 16-bit samples and has libsndfile encode them as FLAC, Ogg Vorbis or AIFF
 * into a growing in-memory buffer through virtual I/O callbacks. writeVoiceSound opens the virtual
 * file. renderInto feeds the voice in 4096-byte blocks and then drains the renderer. sf_close
 * finishes the file. For FLAC the voice block is then added to the finished bytes, and only after
 * that is the whole buffer written to the descriptor.
 */
#include "lib/audio/audio_writer.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/files/write_all.hpp"
#include "lib/render/render_stream.hpp"
#include "lib/render/render_wav.hpp"
#include "lib/render/voice_chunk.hpp"

namespace malvix::audio {
namespace {

namespace render = malvix::render;

// A file in memory that libsndfile writes as it would a file on disk: FLAC
// and Ogg go back to their head at the end, so a pipe would not do, and the
// FLAC file is completed with its voice block before anything is written.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  // The current position, which may lie past the end after a seek; a write there grows the vector,
  // so the gap is filled with zero bytes.
  sf_count_t at = 0;

  static MemoryFile& of(void* user) { return *static_cast<MemoryFile*>(user); }
  static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).bytes.size()); }
  static sf_count_t seek(sf_count_t offset, int whence, void* user) {
    MemoryFile& f = of(user);
    // SEEK_SET, or any other whence, counts from 0, and a result below 0 is held at 0.
    const sf_count_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? length(user) : 0;
    f.at = std::max<sf_count_t>(0, base + offset);
    return f.at;
  }
  static sf_count_t read(void* ptr, sf_count_t count, void* user) {
    MemoryFile& f = of(user);
    // Copies at most what lies between the position and the end: with 10 bytes held, at 8 and
    // count 5, n is 2; a position past the end gives 0.
    const sf_count_t n = std::clamp<sf_count_t>(length(user) - f.at, 0, count);
    std::memcpy(ptr, f.bytes.data() + f.at, static_cast<std::size_t>(n));
    f.at += n;
    return n;
  }
  static sf_count_t write(const void* ptr, sf_count_t count, void* user) {
    MemoryFile& f = of(user);
    const auto end = static_cast<std::size_t>(f.at + count);
    if (f.bytes.size() < end) f.bytes.resize(end);
    std::memcpy(f.bytes.data() + f.at, ptr, static_cast<std::size_t>(count));
    f.at += count;
    return count;
  }
  static sf_count_t tell(void* user) { return of(user).at; }
};

int formatCode(SoundFormat format) {
  switch (format) {
    case SoundFormat::kFlac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFormat::kOgg:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFormat::kAiff:
      return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  }
  return 0;
}

// Renders `voice` into `file` through libsndfile.
bool renderInto(SNDFILE* file, std::span<const uint8_t> voice, std::string& error) {
  constexpr std::size_t kBlock = 4096;
  render::VoiceRenderer renderer(render::kWavDefaultRate, render::kWavGain);
  std::vector<int16_t> pcm;
  const auto put = [&] {
    const auto n = static_cast<sf_count_t>(pcm.size());
    if (sf_write_short(file, pcm.data(), n) == n) return true;
    error = sf_strerror(file);
    return false;
  };
  for (std::size_t at = 0; at < voice.size(); at += kBlock) {
    pcm.clear();
    renderer.feed(voice.data() + at, std::min(kBlock, voice.size() - at), pcm);
    if (!put()) return false;
  }
  // finish drains what the renderer still holds after the last block, so that is written too, even
  // when the voice is empty.
  pcm.clear();
  renderer.finish(pcm);
  return put();
}

}  // namespace

bool writeVoiceSound(int fd, std::span<const uint8_t> voice, SoundFormat format,
                     std::string& error) {
  MemoryFile memory;
  SF_VIRTUAL_IO io{MemoryFile::length, MemoryFile::seek, MemoryFile::read, MemoryFile::write,
                   MemoryFile::tell};
  SF_INFO info{};
  info.samplerate = render::kWavDefaultRate;
  info.channels = 1;
  info.format = formatCode(format);
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
  if (file == nullptr) {
    error = sf_strerror(nullptr);
    return false;
  }
  const bool rendered = renderInto(file, voice, error);
  // Closed whether or not rendering succeeded; the render error, already in `error`, takes
  // precedence over a close error.
  const int closed = sf_close(file);
  if (!rendered) return false;
  if (closed != 0) {
    error = sf_error_number(closed);
    return false;
  }
  if (format == SoundFormat::kFlac) {
    const uint64_t frames =
        render::VoiceRenderer::samplesFor(voice.size(), render::kWavDefaultRate);
    // Past FLAC's 16 MiB block the file is only sound, as any other FLAC.
    render::addFlacVoiceBlock(memory.bytes, voice, {render::kWavDefaultRate, frames});
  }
  // Nothing reaches fd unless every step before succeeded, so a failure leaves fd unwritten.
  return files::writeAll(fd, memory.bytes, error);
}

}  // namespace malvix::audio
