#include "lib/cli/command_line.hpp"

#include <getopt.h>

#include <cstdio>

#include "lib/files/shown_name.hpp"
#include "malvix_version.hpp"

namespace malvix::cli {

namespace {

// getopt_long's codes for the options that have no letter: past any char.
constexpr int kFirstWordCode = 256;

int codeOf(const std::vector<Option>& options, std::size_t index) {
  const char letter = options[index].letter;
  return letter != '\0' ? static_cast<unsigned char>(letter)
                        : kFirstWordCode + static_cast<int>(index);
}

// The long name of `arg` ("--name" or "--name=value"), dashes included.
std::string longName(std::string_view arg) {
  return std::string(arg.substr(0, arg.find('=')));
}

// Why the long option `arg` was not recognised: no option begins so, or
// several do.
std::string unknownLong(const std::vector<Option>& options, std::string_view arg) {
  const std::string given = longName(arg);
  const std::string_view prefix = std::string_view(given).substr(2);
  std::string matches;
  int count = 0;
  for (const Option& o : options) {
    if (prefix.empty() || o.name.empty() || !std::string_view(o.name).starts_with(prefix)) continue;
    matches += (count++ > 0 ? ", --" : "--") + o.name;
  }
  if (count > 1) return given + ": ambiguous (" + matches + ")";
  return given + ": unknown option";
}

// One parse of a command line with getopt_long, whose tables it builds
// from the program's options.
class Parser {
 public:
  Parser(const Program& program, const std::vector<Option>& options, int argc, char** argv)
      : program_(program),
        options_(options),
        argc_(argc),
        argv_(argv),
        versionCode_(kFirstWordCode + static_cast<int>(options.size())) {
    for (std::size_t i = 0; i < options.size(); ++i) {
      const Option& o = options[i];
      if (o.letter != '\0') {
        shortOptions_ += o.letter;
        if (o.takesValue) shortOptions_ += ':';
      }
      if (o.name.empty()) continue;  // a letter alone
      longOptions_.push_back({o.name.c_str(), o.takesValue ? required_argument : no_argument,
                              nullptr, codeOf(options, i)});
    }
    longOptions_.push_back({"help", no_argument, nullptr, 'h'});
    longOptions_.push_back({"version", no_argument, nullptr, versionCode_});
    longOptions_.push_back({nullptr, 0, nullptr, 0});
  }

  Parsed run() {
    Parsed parsed;
    opterr = 0;
    optind = 0;  // glibc: start afresh, whatever an earlier parse left
    for (;;) {
      int longIndex = -1;
      optopt = 0;
      // A program parses its command line once, first.
      // NOLINTBEGIN(concurrency-mt-unsafe)
      const int code =
          getopt_long(argc_, argv_, shortOptions_.c_str(), longOptions_.data(), &longIndex);
      // NOLINTEND(concurrency-mt-unsafe)
      if (code == -1) break;
      parsed.exitStatus = take(code, longIndex);
      if (parsed.exitStatus) return parsed;
    }
    for (int i = optind; i < argc_; ++i) parsed.operands.emplace_back(argv_[i]);
    return parsed;
  }

 private:
  // What the code getopt_long returned does: nullopt to go on, else the
  // status the program ends with.
  std::optional<int> take(int code, int longIndex) {
    if (code == 'h') {
      std::printf("usage: %s\n%s", program_.usage.c_str(), program_.help.c_str());
      return kExitSuccess;
    }
    if (code == versionCode_) {
      std::printf("%s\n", versionLine(program_.name).c_str());
      return kExitSuccess;
    }
    if (code == ':') return missingValue();
    if (code == '?') return notRecognised();
    return takeOption(code, longIndex);
  }

  int missingValue() const {
    const std::optional<std::size_t> index = indexOf(optopt);
    if (!index) return refuseValue(program_, "an option needs a value");
    return refuseValue(program_, shown(*index, previous().starts_with("--")) + ": needs a value");
  }

  // An option not known (the usage line follows), or a long one given a
  // value it does not take.
  int notRecognised() const {
    if (optopt == 0) return usageError(program_, unknownLong(options_, previous()));
    // A known code here is a long option without a value given one.
    if (const std::optional<std::size_t> index = indexOf(optopt)) {
      return refuseValue(program_, shown(*index, true) + ": takes no value");
    }
    if (optopt == 'h' || optopt == versionCode_) {
      return refuseValue(program_, longName(previous()) + ": takes no value");
    }
    return usageError(program_, std::string{'-', static_cast<char>(optopt)} + ": unknown option");
  }

  // A known option handed to the program: nullopt when it takes it, else
  // the one line saying why not.
  std::optional<int> takeOption(int code, int longIndex) const {
    const std::optional<std::size_t> index = indexOf(code);
    // Never: getopt_long returns only our codes.
    if (!index) return usageError(program_, "unexpected option");
    const Option& o = options_[*index];
    const std::string_view value = o.takesValue && optarg != nullptr ? optarg : "";
    const std::string name = shown(*index, longIndex >= 0);
    // A value given empty (--rate= or -r "") is not a missing one.
    if (o.takesValue && value.empty()) return refuseValue(program_, name + ": the value is empty");
    if (const std::string why = o.take(value); !why.empty()) {
      std::string message = name;
      if (o.takesValue) message.append(" ").append(files::shownName(value));
      return refuseValue(program_, message.append(": ").append(why));
    }
    return std::nullopt;
  }

  std::optional<std::size_t> indexOf(int code) const {
    for (std::size_t i = 0; i < options_.size(); ++i) {
      if (codeOf(options_, i) == code) return i;
    }
    return std::nullopt;
  }
  // The option as the user named it: its long or its short form.
  std::string shown(std::size_t index, bool asLong) const {
    return asLong && !options_[index].name.empty() ? "--" + options_[index].name
                                                   : std::string{'-', options_[index].letter};
  }
  // The argument getopt_long has just passed: where a long option was.
  std::string_view previous() const {
    return optind >= 1 && optind <= argc_ ? std::string_view(argv_[optind - 1])
                                          : std::string_view();
  }

  const Program& program_;
  const std::vector<Option>& options_;
  int argc_;
  char** argv_;
  const int versionCode_;
  std::string shortOptions_ = ":h";  // ':' first: a missing value is told apart
  std::vector<struct option> longOptions_;
};

}  // namespace

Parsed parse(const Program& program, const std::vector<Option>& options, int argc, char** argv) {
  return Parser(program, options, argc, argv).run();
}

int usageError(const Program& program, std::string_view message) {
  std::fprintf(stderr, "%s: %.*s\nusage: %s   (%s --help for more)\n", program.name.c_str(),
               static_cast<int>(message.size()), message.data(), program.usage.c_str(),
               program.name.c_str());
  return kExitUsage;
}

int refuseValue(const Program& program, std::string_view message) {
  std::fprintf(stderr, "%s: %.*s\n", program.name.c_str(), static_cast<int>(message.size()),
               message.data());
  return kExitUsage;
}

std::string checkOperands(const std::vector<std::string>& operands,
                          const std::vector<std::string>& names) {
  if (operands.size() > names.size()) {
    std::string expected;
    for (const std::string& n : names) expected += (expected.empty() ? "" : " ") + n;
    return operands[names.size()] + ": unexpected argument (expected " +
           (expected.empty() ? std::string("none") : expected) + ")";
  }
  if (operands.size() < names.size()) {
    std::string missing;
    for (std::size_t i = operands.size(); i < names.size(); ++i) {
      missing += (missing.empty() ? "" : " and ") + names[i];
    }
    return "missing " + missing;
  }
  return {};
}

std::string versionLine(std::string_view name) {
  return std::string(name) + " (Malvix) " + kMalvixVersion;
}

}  // namespace malvix::cli
