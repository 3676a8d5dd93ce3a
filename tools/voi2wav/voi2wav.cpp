// voi2wav: renders a Malvix voice file as a WAV file of the sound that
// would leave the PC speaker, for listening to and measuring on an ordinary
// computer. The bits become edges of the speaker's line exactly as the
// player sends them, kVoiceClocksPerSample PIT clocks apart, and the line
// goes through the same synthesizer the program plays through.
//
// The voice file is read, rendered and written a block at a time, so any
// length (hours, or an endless stream cut by --to) takes the same memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "lib/cli/command_line.hpp"
#include "lib/cli/help_text.hpp"
#include "lib/cli/hertz.hpp"
#include "lib/cli/plural.hpp"
#include "lib/cli/progress.hpp"
#include "lib/cli/standard_output.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/replace_file.hpp"
#include "lib/files/same_file.hpp"
#include "lib/files/temporary_folder.hpp"
#include "lib/files/unnamed_file.hpp"
#include "lib/files/write_all.hpp"
#include "lib/process/standard_descriptors.hpp"
#include "lib/render/render_stream.hpp"
#include "lib/render/render_wav.hpp"
#include "lib/render/speaker_synth.hpp"
#include "lib/render/voice_chunk.hpp"
#include "lib/render/wav_writer.hpp"
#include "lib/voice/file_kind.hpp"
#include "lib/voice/range_words.hpp"
#include "lib/voice/voice_time.hpp"

namespace {

namespace cli = malvix::cli;
using malvix::render::VoiceRenderer;

constexpr int kDefaultRate = malvix::render::kWavDefaultRate;
constexpr double kGain = malvix::render::kWavGain;
// Offsets beyond this (a petabyte) are refused, so that every count of
// samples and bytes derived from them is exact in 64 bits.
constexpr uint64_t kMaxOffset = uint64_t{1} << 50;
// Voice bytes read and rendered at a time: at the highest rate they become
// about 1.5 MB of samples.
constexpr std::size_t kBlock = 4096;

struct Options {
  std::string in, out;
  std::optional<uint64_t> from, to;
  malvix::voice::GivenRange given;  // as written, for messages
  int rate = kDefaultRate;
  bool quiet = false;
};

// -t was --to; in SoX it names the file type.
constexpr const char* kTNoLongerTo =
    "-t is no longer --to (in SoX it is the file type): write --to or -E";

const cli::Program& program() {
  static const cli::Program p{
      "voi2wav", "voi2wav [OPTIONS] IN.VOI OUT.wav",
      cli::helpText(
          {.about = "Renders IN.VOI (or a part of it) as the PC speaker plays it: band-limited,\n"
                    "through a 30 Hz DC blocker and a 7 kHz speaker low-pass, into a 16-bit mono\n"
                    "WAV file. Sample n of OUT.wav is time n / HZ after the first bit rendered.\n",
           .options =
               std::string(malvix::voice::kRangeOptionsHelp) +
               "  -r, --rate HZ         samples a second of OUT.wav, 8000 to 384000, in Hz or\n"
               "                        kHz (48k, 44.1k; default 44100)\n"
               "  -q, --quiet           no progress (shown otherwise on standard error when\n"
               "                        it is a terminal and the work takes over a second)\n",
           .notes = "IN.VOI may be - for standard input, OUT.wav - for standard output\n"
                    "(voi2wav in.voi - | play -). The file is read and written as it is\n"
                    "rendered, so an input of any length, even an endless one cut by --to, takes\n"
                    "the same memory. Past 4 GiB the output is RF64. OUT.wav may be a FIFO or a\n"
                    "device, written straight through; a regular file is replaced whole,\n"
                    "keeping its mode, or not at all; a symbolic link is followed. Written to a\n"
                    "pipe with no --to and an input of unknown length, the WAV header gives its\n"
                    "sizes as unknown (0xFFFFFFFF), which readers take to 4 GiB: there such a\n"
                    "stream stops, with status 1. An input that ends before --to ends the range\n"
                    "there, with a warning, unless its length was not known and the header\n"
                    "sent to a pipe, FIFO or device gave the length to --to (status 1).\n"
                    "After the samples, OUT.wav carries the voice\n"
                    "bytes themselves in a chunk of its own (\"mvox\"), which other programs\n"
                    "skip and wav2voi and malvix take back as they are; not behind a header of\n"
                    "unknown sizes on a pipe.\n"
                    "\n"
                    "An IN.VOI that begins with an audio format's header (WAV, FLAC, Ogg, MP3,\n"
                    "...; a WAV voi2wav wrote too) would render as noise: it is refused with\n"
                    "the command that converts it, its names quoted for the shell:\n"
                    "  voi2wav: speech.wav is WAV audio, not a voice file; convert it first:\n"
                    "  wav2voi speech.wav speech.voi\n",
           .exitStatus = "0 done (also when --to is past the end: then with a warning);\n"
                         "1 input unreadable or an audio file, --from at or past the end, output\n"
                         "unwritable or out of memory; 2 usage error.\n"})};
  return p;
}

// The options, or the exit status when the program ends at once.
std::variant<Options, int> parseArgs(int argc, char** argv) {
  Options options;
  const auto position = [](std::optional<uint64_t>& into, std::string& given) {
    return [&into, &given](std::string_view value) -> std::string {
      uint64_t sample = 0;
      if (std::string why = malvix::voice::parsePosition(value, sample); !why.empty()) return why;
      const uint64_t byte = malvix::voice::byteNearest(sample);
      if (byte > kMaxOffset) {
        const malvix::voice::PositionUnit unit = malvix::voice::unitOf(value);
        return "past " + malvix::voice::amountIn(unit, kMaxOffset) + ", the most voi2wav reads";
      }
      into = byte;
      given = value;
      return {};
    };
  };
  const std::vector<cli::Option> list = {
      {"from", 'f', true, position(options.from, options.given.from)},
      {"to", 'E', true, position(options.to, options.given.to)},
      {"", 't', true, [](std::string_view) -> std::string { return kTNoLongerTo; }},
      {"rate", 'r', true,
       [&options](std::string_view value) -> std::string {
         const auto rate = cli::parseHertz(value);
         if (!rate) return "not a whole number of Hz (like 44100 or 44.1k)";
         if (*rate < malvix::render::SpeakerSynth::kMinRate) {
           return "below " + std::to_string(malvix::render::SpeakerSynth::kMinRate);
         }
         if (*rate > malvix::render::SpeakerSynth::kMaxRate) {
           return "above " + std::to_string(malvix::render::SpeakerSynth::kMaxRate);
         }
         options.rate = static_cast<int>(*rate);
         return {};
       }},
      {"quiet", 'q', false,
       [&options](std::string_view) -> std::string {
         options.quiet = true;
         return {};
       }},
  };
  const cli::Parsed parsed = cli::parse(program(), list, argc, argv);
  if (parsed.exitStatus) return *parsed.exitStatus;
  if (const std::string why = cli::checkOperands(parsed.operands, {"IN.VOI", "OUT.wav"});
      !why.empty()) {
    return cli::usageError(program(), why);
  }
  options.in = parsed.operands[0];
  options.out = parsed.operands[1];
  // The output is never written over the input it is made from.
  if (malvix::files::sameFile(options.out, options.in)) {
    return cli::refuseValue(program(),
                            options.out + ": the input itself; give the output another name");
  }
  return options;
}

// Reads up to `size` bytes, fewer only at the end of the input.
bool readFully(int fd, uint8_t* data, std::size_t size, std::size_t& got, std::string& error) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = malvix::files::errorText(errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The voice file as it is read: its name, descriptor, how far it has been
// read and, for a regular file, its size.
struct Input {
  std::string name;
  int fd = -1;
  std::optional<uint64_t> size;
  uint64_t at = 0;
};

enum class Failure { kNone, kRead, kRange };

// Writes after the samples the voice chunk of the `count` bytes at `start`
// of `source` (the input itself, or the copy kept of a pipe's bytes), read
// back a block at a time.
bool writeVoiceChunk(malvix::render::WavWriter& wav, int source, uint64_t start, uint64_t count,
                     int rate, std::string& error) {
  namespace render = malvix::render;
  std::vector<uint8_t> bytes(render::kVoiceChunkId, render::kVoiceChunkId + 4);
  const uint64_t body = render::kVoiceChunkHeadSize + count;
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(body >> shift));
  const std::vector<uint8_t> head =
      render::voiceChunkHead(count, {static_cast<uint32_t>(rate), wav.frames(), wav.samplesCrc()});
  bytes.insert(bytes.end(), head.begin(), head.end());
  if (!wav.writeTrailer(bytes, error)) return false;
  for (uint64_t done = 0; done < count;) {
    bytes.resize(std::min<uint64_t>(kBlock, count - done));
    const ssize_t n = ::pread(source, bytes.data(), bytes.size(), static_cast<off_t>(start + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot read the voice bytes again: " + malvix::files::errorText(n < 0 ? errno : EIO);
      return false;
    }
    bytes.resize(static_cast<std::size_t>(n));
    if (!wav.writeTrailer(bytes, error)) return false;
    done += static_cast<uint64_t>(n);
  }
  const std::vector<uint8_t> pad(body & 1, 0);
  return wav.writeTrailer(pad, error);
}

// Says that the range given is not a range of the input's bytes: `has`,
// how many there are, where that is known; an input without any is empty,
// whatever the range.
int badRange(const Input& in, const malvix::voice::GivenRange& given, std::optional<uint64_t> has) {
  if (has == 0u) {
    std::fprintf(stderr, "voi2wav: %s is empty\n", in.name.c_str());
    return 1;
  }
  std::fputs(malvix::voice::badRangeLine("voi2wav", given, in.name, has).c_str(), stderr);
  return 1;
}

// Says that --to is past the end of the input, which has `has` bytes: the
// range stops there, as SoX's trim stops.
void warnPastEnd(const Input& in, const std::string& to, uint64_t has) {
  std::fputs(malvix::voice::pastEndLine("voi2wav", to, in.name, has).c_str(), stderr);
}

// An audio file rendered as voice bits would be noise: refused, with the
// command that converts it. `head` holds the input's first bytes.
bool refusedAsAudio(const Input& in, std::span<const uint8_t> head) {
  const std::optional<std::string> format = malvix::voice::audioFormatOf(head);
  if (format)
    std::fputs(malvix::voice::notVoiceFileLine("voi2wav", in.name, *format).c_str(), stderr);
  return format.has_value();
}

// Nothing is read for an output that cannot take it: false, said, when
// standard output takes no writes.
bool outputTakesWrites(const std::string& out) {
  if (out != "-") return true;
  const std::string why = malvix::process::whyStandardOutputTakesNoWrites();
  if (why.empty()) return true;
  std::fprintf(stderr, "voi2wav: cannot write -: %s\n", why.c_str());
  return false;
}

// Opens the voice file `name` ("-" standard input) as `in`, with its size
// when it is a regular file; false, said, when it cannot be read.
bool openInput(const std::string& name, Input& in) {
  in.name = name;
  in.fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  int code = 0;
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0) {
    code = errno;
  } else if (S_ISDIR(st.st_mode)) {
    code = EISDIR;
  }
  if (code != 0) {
    std::fprintf(stderr, "voi2wav: cannot read %s: %s\n", name.c_str(),
                 malvix::files::errorText(code).c_str());
    return false;
  }
  if (S_ISREG(st.st_mode)) in.size = static_cast<uint64_t>(st.st_size);
  return true;
}

// One range of an open voice file rendered into the output: read a block
// at a time, each block rendered and written before the next is read.
class Rendering {
 public:
  Rendering(const Options& options, Input& in)
      : options_(options), in_(in), from_(options.from.value_or(0)) {}

  // The exit status.
  int run();

 private:
  std::optional<int> checkRange();
  std::optional<int> skipToStart();
  void keepBitsOfPipe();
  std::string progressText() const;
  bool nextBlock(std::string& err);
  std::optional<uint64_t> headerFrames(int fd) const;
  bool render(int fd, std::string& err);
  bool renderBlocks(malvix::render::WavWriter& wav, bool lengthSent, std::string& err);
  bool writeBits(malvix::render::WavWriter& wav, std::string& err) const;
  int finish(bool written, const std::string& error);
  int cannotRead(const std::string& error) const;

  const Options& options_;
  Input& in_;
  const uint64_t from_;
  std::optional<uint64_t> to_;
  std::vector<uint8_t> block_ = std::vector<uint8_t>(kBlock);
  std::size_t got_ = 0;
  // A pipe's bytes kept as they come, for the voice chunk; -1 for none.
  int kept_ = -1;
  bool carriesBits_ = false;
  std::optional<malvix::cli::Progress> progress_;
  Failure failure_ = Failure::kNone;
  bool endedEarly_ = false;  // a stream that ended before --to
};

int Rendering::cannotRead(const std::string& error) const {
  std::fprintf(stderr, "voi2wav: cannot read %s: %s\n", options_.in.c_str(), error.c_str());
  return 1;
}

// The range: checked against the size where it is known, else as the
// bytes come. Nullopt: go on.
std::optional<int> Rendering::checkRange() {
  to_ = options_.to ? options_.to : in_.size;
  if (in_.size && from_<*in_.size&& * to_> * in_.size) {
    warnPastEnd(in_, options_.given.to, *in_.size);
    to_ = in_.size;
  }
  if ((to_ && from_ >= *to_) || (in_.size && *to_ > *in_.size)) {
    return badRange(in_, options_.given, in_.size);
  }
  return std::nullopt;
}

// Goes to --from: a seek, or for an input that cannot seek, the bytes
// before it read and dropped. Nullopt: go on.
std::optional<int> Rendering::skipToStart() {
  if (from_ > 0 && in_.size && ::lseek(in_.fd, static_cast<off_t>(from_), SEEK_SET) >= 0) {
    in_.at = from_;
  }
  std::string error;
  while (in_.at < from_) {
    const uint64_t want = std::min<uint64_t>(kBlock, from_ - in_.at);
    if (!readFully(in_.fd, block_.data(), want, got_, error)) return cannotRead(error);
    if (in_.at == 0 && refusedAsAudio(in_, std::span(block_).first(got_))) return 1;
    in_.at += got_;
    if (got_ < want) return badRange(in_, options_.given, in_.at);
  }
  return std::nullopt;
}

// The voice bytes go after the samples in a chunk of their own, read
// again from the input, or for a pipe from a copy kept as they come.
void Rendering::keepBitsOfPipe() {
  if (!in_.size) {
    kept_ = malvix::files::openUnnamedFile(malvix::files::temporaryFolder(), "voi2wav-bits");
  }
  carriesBits_ =
      (in_.size || kept_ >= 0) && (!to_ || *to_ - from_ <= malvix::render::kVoiceChunkMaxBytes);
}

// Progress, as the voice file's time rendered so far.
std::string Rendering::progressText() const {
  std::string text = "voi2wav: " + in_.name + "  " + malvix::voice::timeOf(in_.at - from_);
  if (to_) {
    text = malvix::cli::Progress::text(text + " of " + malvix::voice::timeOf(*to_ - from_) + " ",
                                       in_.at - from_, *to_ - from_);
  }
  return text;
}

// Reads the next block, up to --to, keeping a pipe's copy.
bool Rendering::nextBlock(std::string& err) {
  const uint64_t want = to_ ? std::min<uint64_t>(kBlock, *to_ - in_.at) : kBlock;
  if (!readFully(in_.fd, block_.data(), want, got_, err)) return false;
  in_.at += got_;
  if (kept_ >= 0 && !malvix::files::writeAll(kept_, std::span(block_).first(got_), err)) {
    ::close(kept_);  // the bits are then not carried
    kept_ = -1;
  }
  if (progress_->due()) progress_->show(progressText());
  return true;
}

// The length the header gives at once: that of the range, unless a stream
// of unknown length may end before it and the header can still be
// rewritten at the end (a file of our own, not one on standard output).
std::optional<uint64_t> Rendering::headerFrames(int fd) const {
  struct stat os {};
  const bool rewritable = options_.out != "-" && ::fstat(fd, &os) == 0 && S_ISREG(os.st_mode);
  if (to_ && (in_.size || !rewritable)) {
    return VoiceRenderer::samplesFor(*to_ - from_, options_.rate);
  }
  return std::nullopt;
}

// Renders the block read and every one after it, up to --to or the end;
// `lengthSent`: the header already gave the range's length.
bool Rendering::renderBlocks(malvix::render::WavWriter& wav, bool lengthSent, std::string& err) {
  VoiceRenderer renderer(options_.rate, kGain);
  std::vector<int16_t> pcm;
  while (got_ > 0) {
    pcm.clear();
    renderer.feed(block_.data(), got_, pcm);
    if (!wav.write(pcm, err)) return false;
    if (to_ && in_.at == *to_) break;
    if (!nextBlock(err)) {
      failure_ = Failure::kRead;
      return false;
    }
  }
  if (to_ && in_.at < *to_) {
    if (lengthSent) {  // the header already sent promised more
      failure_ = Failure::kRange;
      return false;
    }
    endedEarly_ = true;
  }
  pcm.clear();
  renderer.finish(pcm);
  return wav.write(pcm, err);
}

// After the samples, the voice chunk of the bytes rendered, where the
// output takes one and the bytes can be read again.
bool Rendering::writeBits(malvix::render::WavWriter& wav, std::string& err) const {
  const uint64_t count = in_.at - from_;
  if (carriesBits_ && wav.takesTrailer() && (in_.size || kept_ >= 0) &&
      count <= malvix::render::kVoiceChunkMaxBytes) {
    return writeVoiceChunk(wav, in_.size ? in_.fd : kept_, in_.size ? from_ : 0, count,
                           options_.rate, err);
  }
  return true;
}

// The WAV file written to `fd`: its header, the samples, the voice chunk.
bool Rendering::render(int fd, std::string& err) {
  malvix::render::WavWriter wav;
  const std::optional<uint64_t> frames = headerFrames(fd);
  const uint64_t trailer =
      carriesBits_ && frames ? malvix::render::wavVoiceChunkSize(*to_ - from_) : 0;
  if (!wav.begin(fd, frames, options_.rate, err, trailer)) return false;
  if (!renderBlocks(wav, frames.has_value(), err)) return false;
  if (!writeBits(wav, err)) return false;
  return wav.finish(err);
}

// The last line and what is said once the output is written or not.
int Rendering::finish(bool written, const std::string& error) {
  if (written) {
    // The last line says all was rendered: 100 % of a range that ended.
    if (endedEarly_) to_ = in_.at;
    progress_->endWith(progressText());
  } else {
    progress_->clear();
  }
  if (kept_ >= 0) ::close(kept_);
  if (written && endedEarly_) warnPastEnd(in_, options_.given.to, in_.at);
  if (written) return 0;
  switch (failure_) {
    case Failure::kRange:
      std::fprintf(stderr,
                   "voi2wav: %s ended before --to, after %s (%s), and the WAV header "
                   "sent to %s gave the length to --to\n",
                   in_.name.c_str(), cli::counted(in_.at, "byte", "bytes").c_str(),
                   malvix::voice::timeOf(in_.at).c_str(), options_.out.c_str());
      return 1;
    case Failure::kRead:
      return cannotRead(error);
    case Failure::kNone:
      break;
  }
  std::fprintf(stderr, "voi2wav: cannot write %s: %s\n", options_.out.c_str(), error.c_str());
  return 1;
}

int Rendering::run() {
  if (in_.size && refusedAsAudio(in_, malvix::voice::headOfFile(in_.fd))) return 1;
  if (const std::optional<int> status = checkRange()) return *status;
  if (const std::optional<int> status = skipToStart()) return *status;
  keepBitsOfPipe();
  progress_.emplace(STDERR_FILENO, !options_.quiet);
  // The first block before the output is touched, so that an empty range
  // leaves it as it was.
  std::string error;
  if (!nextBlock(error)) return cannotRead(error);
  // A pipe read from its start: its first block holds any header.
  if (!in_.size && from_ == 0 && refusedAsAudio(in_, std::span(block_).first(got_))) return 1;
  if (got_ == 0) return badRange(in_, options_.given, in_.at);
  const bool written = malvix::files::replaceFile(
      options_.out, [this](int fd, std::string& err) { return render(fd, err); }, error);
  return finish(written, error);
}

int run(const Options& options) {
  if (!outputTakesWrites(options.out)) return 1;
  Input in;
  if (!openInput(options.in, in)) return 1;
  return Rendering(options, in).run();
}

}  // namespace

int main(int argc, char** argv) {
  malvix::process::openMissingStandardDescriptors();
  cli::checkStandardOutputAtExit("voi2wav");
  malvix::files::endWhenOutOfMemory("voi2wav");
  try {
    const std::variant<Options, int> parsed = parseArgs(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    return run(std::get<Options>(parsed));
  } catch (const std::bad_alloc&) {
    std::fputs("voi2wav: out of memory\n", stderr);
    return 1;
  }
}
