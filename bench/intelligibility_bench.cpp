// Scores every encoding of wav2voi --compare on a set of utterances by STOI
// and ESTOI, as voi2wav plays the bits, and by how plainly the editor's
// waveform shows the words (the picture score, at the widest view and at
// the view the editor opens with), and prints for each the mean and
// spread, the utterances where it is ahead of plain clipping on both
// hearing measures (heard) and at least level with it on the picture at
// the widest view (seen), and its speed. Utterances whose file name starts with "held-"
// are reported apart: the held-out part, not looked at while tuning.
//
//   intelligibility_bench [-v] [-o TEXT] FILE...    (bench/intelligibility runs it)
//
// -v also prints each utterance's figures; -o TEXT keeps only the option
// sets whose name holds TEXT (and plain clipping, the yardstick).
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/encode/encode.hpp"
#include "lib/encode/option_sets.hpp"
#include "lib/encode/picture.hpp"
#include "lib/encode/played_intelligibility.hpp"

namespace {

namespace encode = malvix::encode;

struct Sound {
  std::vector<float> mono;
  double rate = 0.0;
};

bool readSound(const std::string& path, Sound& sound) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return false;
  std::vector<float> all(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  all.resize(static_cast<std::size_t>(got * info.channels));
  sound.mono = encode::mixToMono(all, info.channels);
  sound.rate = info.samplerate;
  return !sound.mono.empty();
}

struct Score {
  double stoi = 0.0, estoi = 0.0;
  // The picture scores; NaN where the utterance has no pause to show.
  double wide = 0.0, opening = 0.0;
};

struct Column {
  std::vector<Score> scores;
  double cpuSeconds = 0.0;
  double soundSeconds = 0.0;
};

double seconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Mean and spread over the utterances that have the figure.
void meanAndSpread(const std::vector<Score>& s, double Score::*field, double& mean, double& sd) {
  mean = 0.0;
  double count = 0.0;
  for (const Score& v : s) {
    if (!std::isnan(v.*field)) mean += v.*field, count += 1.0;
  }
  mean /= std::max(count, 1.0);
  sd = 0.0;
  for (const Score& v : s) {
    if (!std::isnan(v.*field)) sd += (v.*field - mean) * (v.*field - mean);
  }
  sd = count > 1.0 ? std::sqrt(sd / (count - 1.0)) : 0.0;
}

// Ahead of plain clipping on both hearing measures.
bool heardBetter(const Score& s, const Score& clip) {
  return s.stoi > clip.stoi && s.estoi > clip.estoi;
}

// At least level with plain clipping on the picture at the widest view.
bool seenAsWell(const Score& s, const Score& clip) {
  return !(s.wide < clip.wide);
}

void printPart(const char* title, const std::vector<encode::NamedOptions>& sets,
               const std::vector<Column>& columns) {
  if (columns.empty() || columns[0].scores.empty()) return;
  std::printf("\n%s: %zu utterances, %.1f s of speech\n", title, columns[0].scores.size(),
              columns[0].soundSeconds);
  std::printf("%-32s %15s %15s %15s %15s %6s %6s %8s\n", "encoding", "STOI", "ESTOI",
              "picture 64000", "picture 8000", "heard", "seen", "x real");
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const Column& c = columns[i];
    double m[4], sd[4];
    meanAndSpread(c.scores, &Score::stoi, m[0], sd[0]);
    meanAndSpread(c.scores, &Score::estoi, m[1], sd[1]);
    meanAndSpread(c.scores, &Score::wide, m[2], sd[2]);
    meanAndSpread(c.scores, &Score::opening, m[3], sd[3]);
    int heard = 0, seen = 0;
    for (std::size_t u = 0; u < c.scores.size(); ++u) {
      heard += heardBetter(c.scores[u], columns[0].scores[u]) ? 1 : 0;
      seen += seenAsWell(c.scores[u], columns[0].scores[u]) ? 1 : 0;
    }
    std::printf("%-32s", sets[i].name.c_str());
    for (int k = 0; k < 4; ++k) std::printf(" %7.3f ± %.3f", m[k], sd[k]);
    std::printf(" %3d/%-2zu %3d/%-2zu %8.0f\n", heard, c.scores.size(), seen, c.scores.size(),
                c.soundSeconds / std::max(c.cpuSeconds, 1e-9));
  }
}

double pictureOf(const std::vector<std::uint8_t>& bytes, const std::vector<float>& x,
                 std::int32_t scale) {
  return encode::pictureScore(bytes, x, scale).value_or(std::nan(""));
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  std::string only;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "-v") {
      verbose = true;
    } else if (std::string_view(argv[i]) == "-o" && i + 1 < argc) {
      only = argv[++i];
    } else {
      paths.emplace_back(argv[i]);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: intelligibility_bench [-v] [-o TEXT] FILE...\n");
    return 2;
  }
  std::vector<encode::NamedOptions> sets = encode::comparedOptionSets();
  std::erase_if(sets, [&](const encode::NamedOptions& o) {
    return o.name != "clip" && o.name.find(only) == std::string::npos;
  });
  std::vector<Column> tuned(sets.size()), held(sets.size());
  for (const std::string& path : paths) {
    Sound sound;
    if (!readSound(path, sound)) {
      std::fprintf(stderr, "intelligibility_bench: cannot read %s\n", path.c_str());
      return 1;
    }
    const std::string name = std::filesystem::path(path).filename().string();
    std::vector<Column>& part = name.starts_with("held-") ? held : tuned;
    const double length = static_cast<double>(sound.mono.size()) / sound.rate;
    if (verbose) std::printf("%-28s", name.c_str());
    for (std::size_t i = 0; i < sets.size(); ++i) {
      const double start = seconds();
      const std::vector<float> x = encode::resample(sound.mono, sound.rate, encode::kSampleRate);
      const std::vector<std::uint8_t> bytes = encode::encode(x, sets[i].options);
      part[i].cpuSeconds += seconds() - start;
      part[i].soundSeconds += length;
      const auto s = encode::playedIntelligibility(sound.mono, sound.rate, bytes);
      if (!s) {
        std::fprintf(stderr, "intelligibility_bench: %s is too short to score\n", path.c_str());
        return 1;
      }
      const Score score{s->stoi, s->estoi, pictureOf(bytes, x, encode::kWidestView),
                        pictureOf(bytes, x, encode::kOpeningView)};
      part[i].scores.push_back(score);
      if (verbose) {
        std::printf(" %.3f/%.3f/%.2f/%.2f", score.stoi, score.estoi, score.wide, score.opening);
      }
    }
    if (verbose) std::printf("\n");
    std::fflush(stdout);
  }
  printPart("tuned part", sets, tuned);
  printPart("held-out part", sets, held);
  return 0;
}
