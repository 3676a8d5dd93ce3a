/*
 * Streams voice bytes into a WAV. The frame count is known before rendering, so WavWriter writes
 * its header with final sizes first. VoiceRenderer then fills one reused buffer per 4096-byte
 * block, and finish adds the last samples. A voice chunk carrying the bytes and the samples' CRC
 * follows when they fit.
 */
#include "lib/render/render_wav.hpp"

#include <algorithm>
#include <vector>

#include "lib/render/render_stream.hpp"
#include "lib/render/voice_chunk.hpp"
#include "lib/render/wav_writer.hpp"

namespace malvix::render {
namespace {

// Bytes rendered at a time, as voi2wav reads them.
constexpr std::size_t kBlock = 4096;

}  // namespace

bool writeVoiceWav(int fd, const uint8_t* bytes, std::size_t count, int rate, std::string& error) {
  WavWriter wav;
  VoiceRenderer renderer(rate, kWavGain);
  const uint64_t frames = VoiceRenderer::samplesFor(count, rate);
  // Longer inputs get no voice chunk, and begin is told the chunk's size is 0.
  const bool carried = count <= kVoiceChunkMaxBytes;
  if (!wav.begin(fd, frames, rate, error, carried ? wavVoiceChunkSize(count) : 0)) return false;
  std::vector<int16_t> pcm;
  for (std::size_t at = 0; at < count; at += kBlock) {
    pcm.clear();
    renderer.feed(bytes + at, std::min(kBlock, count - at), pcm);
    if (!wav.write(pcm, error)) return false;
  }
  pcm.clear();
  renderer.finish(pcm);
  if (!wav.write(pcm, error)) return false;
  if (carried) {
    const std::vector<uint8_t> chunk =
        wavVoiceChunk({bytes, count}, {static_cast<uint32_t>(rate), frames, wav.samplesCrc()});
    if (!wav.writeTrailer(chunk, error)) return false;
  }
  return wav.finish(error);
}

}  // namespace malvix::render
