// Malvix in a real window: malvix [OPTIONS] [FILE].
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "host/app/abnormal_end.hpp"
#include "host/app/control_places.hpp"
#include "host/app/invocation.hpp"
#include "host/app/journal_list.hpp"
#include "host/app/load_limit.hpp"
#include "host/app/player_probe.hpp"
#include "host/app/recording_file.hpp"
#include "host/app/recovery_start.hpp"
#include "host/app/start_file.hpp"
#include "host/edit/save_copy.hpp"
#include "host/sdl/failure_box.hpp"
#include "host/sdl/recovery_question.hpp"
#include "host/sdl/window_loop.hpp"
#include "host/settings/settings.hpp"
#include "host/settings/start_facts.hpp"
#include "host/sound/sound_output.hpp"
#include "lib/cli/progress.hpp"
#include "lib/cli/standard_output.hpp"
#include "lib/files/shown_name.hpp"
#include "lib/process/standard_descriptors.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"

namespace {

// The file the program opens as C:ZAR.VOI: the one named, else ZAR.VOI
// here, else the installed demo.
struct StartRecording {
  std::optional<std::string> opened;  // the file made ready, as named; none: ZAR.VOI here
  std::filesystem::path presented;    // what the program opens, on the host
  std::filesystem::path demo;         // the installed demo
};

// The file named is the program's C:ZAR.VOI, checked before any window
// opens; without one and without ZAR.VOI here, the installed demo is.
// False, with `error` set, when it cannot be opened.
bool readyRecording(const host::Invocation& invocation, host::Settings& settings,
                    host::StartFacts& facts, StartRecording& start, std::string& error) {
  start.demo = host::installedDemo();
  std::error_code noDemo;
  const host::StartFile which =
      host::startFile(invocation.file.has_value(), host::holdsVoiceFile(settings.machine.driveC),
                      std::filesystem::is_regular_file(start.demo, noDemo));
  start.opened = invocation.file;
  start.presented = std::filesystem::path(settings.machine.driveC) / "ZAR.VOI";
  if (which == host::StartFile::kInstalledDemo) {
    start.opened = start.demo.string();
    settings.input = *start.opened;
  }
  if (start.opened) {
    // A long conversion or stream shows how far it is, on a terminal.
    malvix::cli::Progress progress(STDERR_FILENO, true);
    const auto recording =
        host::openRecording(*start.opened, error, {host::kMostLoaded, &progress});
    if (!recording) return false;
    settings.machine.presentedFiles.push_back({"ZAR.VOI", recording->hostPath});
    start.presented = recording->hostPath;
    facts.whole = {*start.opened == "-" ? "standard input" : "", recording->voiceBytes,
                   recording->convertedFrom, recording->audioMilliseconds};
  }
  // The package's own data is never written: copies of the demo go to the
  // data folder.
  facts.packageFolders = {start.demo.parent_path().string(),
                          host::configuredDemo().parent_path().string()};
  facts.guide = (start.demo.parent_path() / "MALVIX.DOC").string();
  return true;
}

// Edits a run that did not end left of this file are offered back, when
// they fit this machine's buffer for this file.
void offerJournal(pc::Machine& machine, const host::Settings& settings, host::StartFacts& facts,
                  const StartRecording& start) {
  std::error_code noSize;
  const uint64_t presentedBytes = std::filesystem::file_size(start.presented, noSize);
  const host::BufferBounds bounds =
      host::bufferBounds(machine.heap().largestFree(), noSize ? 0 : presentedBytes);
  host::startJournal(settings, facts, start.opened,
                     {settings.machine.memoryKb, bounds.memory, bounds.file}, host::askRecovery);
}

// Runs the program in the window on `machine`; its exit status.
// `fileToOpen` gets the file the user chose to open next, if any.
int runProgram(pc::Machine& machine, const host::Settings& settings, const host::StartFacts& facts,
               const StartRecording& start, std::optional<std::string>& fileToOpen) {
  pc::HostPort port(machine);
  malvix::Reset_Program();
  // The play cursor, and the view following the sound, read the speaker
  // player's position through the port; the cursor draws in the editor's
  // wave area.
  if (settings.playCursor || settings.follow) host::installPlayerProbe(port);
  // The window's lines on the closing screen go below the program's, one
  // line left blank as between the program's own; text rows count from 0.
  const int closingLinesRow = malvix::kClosingLastLine + 1;
  int status = host::runInWindow(
      port, settings, facts, [] { malvix::main(); }, closingLinesRow, host::programControlPlaces(),
      &fileToOpen);
  // After the program's own "Abnormal program termination": why, and the
  // installed demo when there was no ZAR.VOI to open; in a message box too,
  // which a signal closes, ending as a signal in the window does.
  const std::string lines =
      host::abnormalEndLines(port.abortCause(), start.opened.has_value(), start.demo);
  std::fputs(lines.c_str(), stderr);
  if (const int sig = host::showFailureBox(lines); sig != 0) status = 128 + sig;
  return status;
}

// One run on the recording `invocation` names, from its start as the
// command line starts it: the file made ready, the journal offered, the
// window until the program ends; its exit status. `fileToOpen` gets the
// file the user chose to open next, if any. A file opened from the
// window that cannot be opened is said in a box too.
int runOn(host::Invocation invocation, std::optional<std::string>& fileToOpen, bool fromWindow) {
  std::string error;
  host::Settings& settings = invocation.settings;
  host::StartFacts facts;
  StartRecording start;
  if (!readyRecording(invocation, settings, facts, start, error)) {
    const std::string line = "malvix: " + error + "\n";
    std::fputs(line.c_str(), stderr);
    if (fromWindow) host::showFailureBox(line);
    return 1;
  }
  pc::Machine machine(settings.machine);
  offerJournal(machine, settings, facts, start);
  return runProgram(machine, settings, facts, start, fileToOpen);
}

// The run a new `malvix FILE` with the same options would be; nullopt,
// said on standard error and in a box, when the command line would refuse
// it.
std::optional<host::Invocation> runFor(const host::Invocation& first, const std::string& file) {
  host::Invocation next = first;
  next.file = file;
  next.settings.input = file;
  if (next.settings.saveAs.empty()) return next;
  if (const std::string why = host::refusedOverInput(next.settings.saveAs, file); !why.empty()) {
    const std::string line =
        "malvix: " + malvix::files::shownName(next.settings.saveAs) + ": " + why + "\n";
    std::fputs(line.c_str(), stderr);
    host::showFailureBox(line);
    return std::nullopt;
  }
  return next;
}

}  // namespace

int main(int argc, char** argv) {
  malvix::process::openMissingStandardDescriptors();
  std::string error;
  const auto fromEnvironment = host::readSettings(error);
  if (!fromEnvironment) {
    std::fprintf(stderr, "malvix: %s\n", error.c_str());
    return 2;
  }
  int exitStatus = 0;
  auto invocation = host::parseInvocation(argc, argv, *fromEnvironment, exitStatus);
  // What only writes to standard output (help, version, the journals) is
  // not done unless it got there.
  if (!invocation || invocation->listJournals) malvix::cli::checkStandardOutputAtExit("malvix");
  if (!invocation) return exitStatus;
  if (invocation->listJournals) {
    host::listJournals(stdout, invocation->file);
    return 0;
  }
  // Ctrl+O or a file dropped ends a run for the next, on that file.
  std::optional<std::string> fileToOpen;
  int status = runOn(*invocation, fileToOpen, false);
  while (status == 0 && fileToOpen) {
    const std::optional<host::Invocation> next = runFor(*invocation, *fileToOpen);
    if (!next) return 2;
    fileToOpen.reset();
    status = runOn(*next, fileToOpen, true);
  }
  host::endAtOnceIfCardsLeftOpen(status);
  return status;
}
