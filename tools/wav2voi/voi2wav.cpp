// voi2wav: renders a Malvix voice file as a WAV file of the sound that
// would leave the PC speaker, for listening to and measuring on an ordinary
// computer.
#include <sndfile.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "voi_encode.hpp"

namespace {

constexpr const char* kUsage = "usage: voi2wav [--rate=HZ] IN.VOI OUT.wav\n";

}  // namespace

int main(int argc, char** argv) {
  namespace voi = malvix::voi;
  int rate = 44100;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(
          "Decodes IN.VOI through a model of the speaker (a two-pole 4 kHz low-pass\n"
          "and an 80 Hz high-pass) into a 16-bit mono WAV file at HZ samples per\n"
          "second (default 44100).\n",
          stdout);
      return 0;
    }
    if (arg.starts_with("--rate=")) {
      const std::string_view text = arg.substr(7);
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
      if (ec != std::errc() || end != text.data() + text.size() || rate < 8000 || rate > 384000) {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else if (arg.starts_with("--")) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      paths.emplace_back(arg);
    }
  }
  if (paths.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::ifstream in(paths[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "voi2wav: cannot read %s\n", paths[0].c_str());
    return 1;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  std::vector<float> pcm;
  try {
    pcm = voi::decode(bytes, rate);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "voi2wav: %s\n", e.what());
    return 1;
  }

  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(paths[1].c_str(), SFM_WRITE, &info);
  if (out == nullptr) {
    std::fprintf(stderr, "voi2wav: cannot write %s: %s\n", paths[1].c_str(), sf_strerror(nullptr));
    return 1;
  }
  sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const auto frames = static_cast<sf_count_t>(pcm.size());
  const bool ok = sf_writef_float(out, pcm.data(), frames) == frames;
  if (sf_close(out) != 0 || !ok) {
    std::fprintf(stderr, "voi2wav: cannot write %s\n", paths[1].c_str());
    return 1;
  }
  return 0;
}
