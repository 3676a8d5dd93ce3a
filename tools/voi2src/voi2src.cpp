// voi2src: writes a voice file as source a DOS program builds in: a C
// header (.h: an unsigned char array and its constants) or an assembler
// include (.inc or .asm: db lines and the same constants as equ), the kind
// chosen by the output's extension as every tool chooses its output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/cli/command_line.hpp"
#include "lib/cli/help_text.hpp"
#include "lib/cli/standard_output.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/replace_file.hpp"
#include "lib/files/same_file.hpp"
#include "lib/files/spool.hpp"
#include "lib/files/write_all.hpp"
#include "lib/process/standard_descriptors.hpp"
#include "lib/voice/file_kind.hpp"
#include "lib/voice/source_text.hpp"
#include "lib/voice/voice_time.hpp"

namespace {

namespace cli = malvix::cli;
namespace voice = malvix::voice;

// A real-mode program addresses 1 MiB in all: no more is written, so that
// an endless stream without --to ends.
constexpr uint64_t kMaxBytes = uint64_t{1} << 20;
// Size of each read in readUpTo; the last read asks only for what is left before the end it was
// given.
constexpr std::size_t kBlock = 65536;

// Filled in by parseArgs and read by readInput, rangeOf and run; kind and name are always set once
// parseArgs returns Options.
struct Options {
  std::string in, out, name;
  std::optional<voice::SourceKind> kind;
  // Byte offsets into the input, converted from the positions given by voice::byteNearest, not
  // sample numbers; empty when the option is not given.
  std::optional<uint64_t> from, to;
};

// Built once on first call and shared by cli::parse and every cli::usageError call, so all
// messages name the same program and usage line.
const cli::Program& program() {
  static const cli::Program p{
      "voi2src", "voi2src [OPTIONS] IN.VOI OUT.h|OUT.inc|OUT.asm",
      cli::helpText(
          {.about = "Writes IN.VOI (or a part of it) as source a DOS program builds in: OUT.h a\n"
                    "C header, an unsigned char array with NAME_BYTES, NAME_SAMPLES, NAME_RATE\n"
                    "(16572, rounded) and NAME_TIMER_DIVISOR (72) as #defines; OUT.inc or OUT.asm\n"
                    "an assembler include, db lines (MASM, TASM and NASM read them) with the same\n"
                    "constants as equ. NAME is made from OUT's name (my-talk.h: my_talk,\n"
                    "MY_TALK_BYTES). The array is far data in Turbo C and 16-bit Watcom C, huge\n"
                    "above 64 KiB; plain elsewhere, so the header compiles with any C compiler.\n",
           .options =
               std::string(voice::kRangeOptionsHelp) +
               "  -t, --type TYPE       h, inc or asm, whatever OUT's name (needed for -)\n"
               "  -n, --name NAME       the array's name (a C identifier) instead of OUT's\n",
           .notes = "IN.VOI may be - for standard input, OUT - for standard output (with -t).\n"
                    "At most 1 MiB (a real-mode program's whole address space) is written.\n",
           .exitStatus = "0 done (also when --to is past the end: then with a warning);\n"
                         "1 input unreadable, an audio file or empty, range empty or above 1 MiB,\n"
                         "output unwritable; 2 usage error.\n"})};
  return p;
}

// Accepts only ASCII letters, digits and '_', with no digit first: "my_talk" passes, "2x",
// "my-talk" and "" fail.
bool isIdentifier(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  for (const char c : name) {
    const bool word =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
  }
  return true;
}

// The option's handler writes into `into` by reference, so the Options field it names must outlive
// the parse; a non-empty string from parsePosition is passed back as the option's error.
cli::Option positionOption(const char* name, char letter, std::optional<uint64_t>& into) {
  return {name, letter, true, [&into](std::string_view value) -> std::string {
            uint64_t sample = 0;
            if (std::string why = voice::parsePosition(value, sample); !why.empty()) return why;
            into = voice::byteNearest(sample);
            return {};
          }};
}

// The options, or the exit status when the program ends at once.
std::variant<Options, int> parseArgs(int argc, char** argv) {
  // The handlers below capture options by reference, and cli::parse runs them while options is
  // still in scope.
  Options options;
  const std::vector<cli::Option> list = {
      positionOption("from", 'f', options.from),
      positionOption("to", 'E', options.to),
      {"type", 't', true,
       [&options](std::string_view value) -> std::string {
         // An empty optional means the value is not a known type; the same empty kind then makes
         // the handler return its error.
         options.kind = voice::sourceKindOfType(value);
         return options.kind ? "" : "not h, inc or asm";
       }},
      {"name", 'n', true,
       [&options](std::string_view value) -> std::string {
         if (!isIdentifier(value)) return "not a C identifier (letters, digits, _)";
         options.name = value;
         return {};
       }},
  };
  const cli::Parsed parsed = cli::parse(program(), list, argc, argv);
  // Set when parsing already ends the program, for example on a usage error; that status is
  // returned as it is.
  if (parsed.exitStatus) return *parsed.exitStatus;
  if (const std::string why = cli::checkOperands(parsed.operands, {"IN.VOI", "OUT"});
      !why.empty()) {
    return cli::usageError(program(), why);
  }
  options.in = parsed.operands[0];
  options.out = parsed.operands[1];
  // An explicit -t wins; only without it is the kind taken from OUT's extension, which for "-"
  // gives none and so needs -t.
  if (!options.kind) options.kind = voice::sourceKindOf(options.out);
  if (!options.kind) {
    return cli::usageError(program(), options.out +
                                          ": say the kind by its name (.h, .inc or .asm) or "
                                          "with -t");
  }
  // An explicit -n wins; otherwise the name is made from OUT, as my-talk.h gives my_talk.
  if (options.name.empty()) options.name = voice::identifierFrom(options.out);
  // Refused before anything is read, so the input file is never replaced by source text made from
  // itself.
  if (malvix::files::sameFile(options.out, options.in)) {
    return cli::usageError(program(),
                           options.out + ": the input itself; give the output another name");
  }
  return options;
}

// Reads `fd` from where it is to `end` bytes or its end, whichever is
// first, a block at a time; false with `error` set when a read fails.
bool readUpTo(int fd, uint64_t end, std::vector<uint8_t>& bytes, std::string& error) {
  // bytes starts empty and grows only to end, so end - bytes.size() never wraps; with end 100000
  // the reads ask for 65536, then 34464, then want is 0 and the loop stops.
  for (;;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(kBlock, end - bytes.size()));
    if (want == 0) return true;
    malvix::files::SpoolFailure failure;
    const auto block = malvix::files::readHeadOfStream(fd, want, failure);
    if (!block) {
      error = malvix::files::errorText(failure.code);
      return false;
    }
    bytes.insert(bytes.end(), block->begin(), block->end());
    // A block shorter than asked for is taken as the end of the input, so no further read is
    // tried.
    if (block->size() < want) return true;
  }
}

// The input's bytes up to --to (at most one past the limit, to tell an
// input beyond it), or the exit status after saying why not.
std::variant<std::vector<uint8_t>, int> readInput(const Options& options) {
  // "-" reads standard input; any other name is opened read-only with close-on-exec.
  const int fd =
      options.in == "-" ? STDIN_FILENO : ::open(options.in.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // errno from a failed open or fstat; a directory is turned into EISDIR so it is reported instead
  // of being read.
  int code = fd < 0 || ::fstat(fd, &st) != 0 ? errno : 0;
  if (code == 0 && S_ISDIR(st.st_mode)) code = EISDIR;
  std::vector<uint8_t> bytes;
  std::string error = code != 0 ? malvix::files::errorText(code) : "";
  if (code == 0)
    readUpTo(fd, options.to.value_or(kMaxBytes + 1 + options.from.value_or(0)), bytes, error);
  // Closes only a descriptor opened here: standard input (0) and a failed open (-1) are left
  // alone.
  if (fd > STDIN_FILENO) ::close(fd);
  if (!error.empty()) {
    std::fprintf(stderr, "voi2src: cannot read %s: %s\n", options.in.c_str(), error.c_str());
    return 1;
  }
  // Only the first kKindHeadBytes, or fewer for a short input, are checked; a recognised audio
  // format ends the run with a line naming it.
  const std::span<const uint8_t> head(bytes.data(), std::min(bytes.size(), voice::kKindHeadBytes));
  if (const auto format = voice::audioFormatOf(head)) {
    std::fputs(voice::notVoiceFileLine("voi2src", options.in, *format).c_str(), stderr);
    return 1;
  }
  return bytes;
}

// The range [from, to) of the bytes read, or the exit status after saying
// why there is none.
std::variant<std::span<const uint8_t>, int> rangeOf(const Options& options,
                                                    const std::vector<uint8_t>& bytes) {
  // has may be less than the whole input, since readInput stopped at --to or just past the limit.
  const uint64_t has = bytes.size();
  const uint64_t from = options.from.value_or(0);
  uint64_t to = options.to.value_or(has);
  if (has == 0) {
    std::fprintf(stderr, "voi2src: %s is empty\n", options.in.c_str());
    return 1;
  }
  // A --to beyond the end is clipped, with a warning, only when --from lies inside the input: with
  // 5000 bytes, from 1000 and to 8000 gives to 5000.
  if (from < has && to > has) {
    std::fprintf(stderr, "voi2src: --to is past the end of %s (%s); stopping there\n",
                 options.in.c_str(), voice::timeOf(has).c_str());
    to = has;
  }
  // After clipping, this catches an empty or reversed range and any --from at or past the end,
  // where to may still exceed has.
  if (from >= to || to > has) {
    std::fprintf(stderr, "voi2src: bad range: bytes %llu to %llu of %s, which has %llu bytes\n",
                 static_cast<unsigned long long>(from), static_cast<unsigned long long>(to),
                 options.in.c_str(), static_cast<unsigned long long>(has));
    return 1;
  }
  // Without --to, to can be kMaxBytes + 1 from the capped read, and that ends here.
  if (to - from > kMaxBytes) {
    std::fprintf(stderr,
                 "voi2src: %s: over 1 MiB, more than a DOS program can hold; give a "
                 "range with --from and --to\n",
                 options.in.c_str());
    return 1;
  }
  return std::span<const uint8_t>(bytes).subspan(from, to - from);
}

// Runs each step only if the one before succeeded; each returns either its result or the exit
// status to give.
int run(const Options& options) {
  if (options.out == "-") {
    // Checked before the input is read, so an unusable standard output fails without reading
    // anything.
    if (const std::string why = malvix::process::whyStandardOutputTakesNoWrites(); !why.empty()) {
      std::fprintf(stderr, "voi2src: cannot write -: %s\n", why.c_str());
      return 1;
    }
  }
  const auto input = readInput(options);
  if (const int* status = std::get_if<int>(&input)) return *status;
  const auto range = rangeOf(options, std::get<std::vector<uint8_t>>(input));
  if (const int* status = std::get_if<int>(&range)) return *status;
  const std::string text =
      voice::sourceText(*options.kind, options.name, std::get<std::span<const uint8_t>>(range));
  std::string error;
  // replaceFile is given OUT and a writer for the descriptor it opens; a failure in either comes
  // back through error.
  const bool written = malvix::files::replaceFile(
      options.out,
      [&text](int fd, std::string& err) {
        return malvix::files::writeAll(
            fd, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), err);
      },
      error);
  if (written) return 0;
  std::fprintf(stderr, "voi2src: cannot write %s: %s\n", options.out.c_str(), error.c_str());
  return 1;
}

}  // namespace

// These three calls run before any option is parsed, so they also cover usage errors and --help.
int main(int argc, char** argv) {
  malvix::process::openMissingStandardDescriptors();
  cli::checkStandardOutputAtExit("voi2src");
  malvix::files::endWhenOutOfMemory("voi2src");
  try {
    const std::variant<Options, int> parsed = parseArgs(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    return run(std::get<Options>(parsed));
  } catch (const std::bad_alloc&) {
    std::fputs("voi2src: out of memory\n", stderr);
    return 1;
  }
}
