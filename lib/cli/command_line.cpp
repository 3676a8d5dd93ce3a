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

}  // namespace

Parsed parse(const Program& program, const std::vector<Option>& options, int argc, char** argv) {
  std::string shortOptions = ":h";  // ':' first: a missing value is told apart
  std::vector<struct option> longOptions;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Option& o = options[i];
    if (o.letter != '\0') {
      shortOptions += o.letter;
      if (o.takesValue) shortOptions += ':';
    }
    if (o.name.empty()) continue;  // a letter alone
    longOptions.push_back({o.name.c_str(), o.takesValue ? required_argument : no_argument, nullptr,
                           codeOf(options, i)});
  }
  const int versionCode = kFirstWordCode + static_cast<int>(options.size());
  longOptions.push_back({"help", no_argument, nullptr, 'h'});
  longOptions.push_back({"version", no_argument, nullptr, versionCode});
  longOptions.push_back({nullptr, 0, nullptr, 0});

  const auto indexOf = [&](int code) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (codeOf(options, i) == code) return i;
    }
    return std::nullopt;
  };
  // The option as the user named it: its long or its short form.
  const auto shown = [&](std::size_t index, bool asLong) {
    return asLong && !options[index].name.empty() ? "--" + options[index].name
                                                  : std::string{'-', options[index].letter};
  };
  // The argument getopt_long has just passed: where a long option was.
  const auto previous = [&]() -> std::string_view {
    return optind >= 1 && optind <= argc ? std::string_view(argv[optind - 1]) : std::string_view();
  };

  Parsed parsed;
  // An option not known: the usage line follows.
  const auto fail = [&](const std::string& message) {
    parsed.exitStatus = usageError(program, message);
    return parsed;
  };
  // A known option's value refused, missing or not wanted: one line.
  const auto refuse = [&](const std::string& message) {
    parsed.exitStatus = refuseValue(program, message);
    return parsed;
  };
  opterr = 0;
  optind = 0;  // glibc: start afresh, whatever an earlier parse left
  for (;;) {
    int longIndex = -1;
    optopt = 0;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): a program parses its command line once, first
    const int code = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), &longIndex);
    if (code == -1) break;
    if (code == 'h') {
      std::printf("usage: %s\n%s", program.usage.c_str(), program.help.c_str());
      parsed.exitStatus = kExitSuccess;
      return parsed;
    }
    if (code == versionCode) {
      std::printf("%s\n", versionLine(program.name).c_str());
      parsed.exitStatus = kExitSuccess;
      return parsed;
    }
    if (code == ':') {
      const std::optional<std::size_t> index = indexOf(optopt);
      if (!index) return refuse("an option needs a value");
      return refuse(shown(*index, previous().starts_with("--")) + ": needs a value");
    }
    if (code == '?') {
      if (optopt == 0) return fail(unknownLong(options, previous()));
      // A known code here is a long option without a value given one.
      if (const std::optional<std::size_t> index = indexOf(optopt)) {
        return refuse(shown(*index, true) + ": takes no value");
      }
      if (optopt == 'h' || optopt == versionCode) {
        return refuse(longName(previous()) + ": takes no value");
      }
      return fail(std::string{'-', static_cast<char>(optopt)} + ": unknown option");
    }
    const std::optional<std::size_t> index = indexOf(code);
    if (!index) return fail("unexpected option");  // never: getopt_long returns only our codes
    const Option& o = options[*index];
    const std::string_view value = o.takesValue && optarg != nullptr ? optarg : "";
    const std::string name = shown(*index, longIndex >= 0);
    // A value given empty (--rate= or -r "") is not a missing one.
    if (o.takesValue && value.empty()) return refuse(name + ": the value is empty");
    if (const std::string why = o.take(value); !why.empty()) {
      std::string message = name;
      if (o.takesValue) message.append(" ").append(files::shownName(value));
      return refuse(message.append(": ").append(why));
    }
  }
  for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[i]);
  return parsed;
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
