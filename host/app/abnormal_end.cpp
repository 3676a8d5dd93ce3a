#include "host/app/abnormal_end.hpp"

#include <string_view>
#include <system_error>

#include "lib/voice/file_kind.hpp"
#include "malvix_install_paths.hpp"

namespace host {
namespace {

// The name the program opens its voice file by.
constexpr std::string_view kVoiceFile = "C:ZAR.VOI";

}  // namespace

std::filesystem::path installedDemo() {
  // A package may put the programs under another prefix than the build's
  // (a .deb always under /usr): the demo beside the running program first.
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    auto beside = (program.parent_path() / kDemoFromProgram).lexically_normal();
    if (std::filesystem::is_regular_file(beside, error)) return beside;
  }
  return kInstalledDemo;
}

std::filesystem::path configuredDemo() {
  return kInstalledDemo;
}

bool offersInstalledDemo(const pc::Failure& cause, bool fileGiven) {
  return !fileGiven && cause.kind == pc::FailureKind::kFileNotFound && cause.dosName == kVoiceFile;
}

std::string abnormalEndLines(const pc::Failure& cause, bool fileGiven,
                             const std::filesystem::path& demo) {
  if (cause.text.empty()) return {};
  std::string lines = "malvix: " + cause.text + "\n";
  std::error_code error;
  if (offersInstalledDemo(cause, fileGiven) && std::filesystem::is_regular_file(demo, error)) {
    lines += "malvix: the demo recording is installed: malvix " +
             malvix::voice::shellQuoted(demo.string()) + "\n";
  }
  return lines;
}

}  // namespace host
