/*
 * Turns malvix's command line into an Invocation. A single Program value carries the name, usage
 * and help text for every message. optionsOf builds one handler per option, and each writes into
 * the Invocation's settings through applySetting under its environment variable's name, so an
 * option and its variable share one rule of validation. parseInvocation runs the generic parser
 * and then checkInvocation, which handles what needs the whole command line: MALVIX_SAVE_AS from
 * the environment, the number of FILEs, and no copy over the input. Any refusal sets exitStatus
 * and gives nullopt.
 */
#include "host/app/invocation.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "host/edit/save_copy.hpp"
#include "lib/cli/command_line.hpp"
#include "lib/cli/help_text.hpp"
#include "lib/files/shown_name.hpp"

namespace host {
namespace {

namespace cli = malvix::cli;

const cli::Program& program() {
  // Built once, on the first call, and shared by parse, usageError and refuseValue, so all
  // messages name the program the same way.
  static const cli::Program p{
      "malvix", "malvix [OPTIONS] [FILE]",
      cli::helpText(
          {.about = "Edits the voice recording FILE (1-bit samples played through the PC\n"
                    "speaker) in Malvix's window. Without FILE, ZAR.VOI of the current\n"
                    "directory. FILE may also be an audio file (WAV, FLAC, Ogg, ...): it is\n"
                    "converted in memory as wav2voi converts it by default. - reads standard\n"
                    "input. FILE is only ever read.\n",
           .optionsHeading =
               "Options (a value as --name VALUE, --name=VALUE, -x VALUE or -xVALUE); each\n"
               "stands beside an environment variable of the same meaning and wins over it:\n",
           .options =
               "  -m, --memory KB       conventional memory of the PC, 1 to 640 (default\n"
               "                        640; MALVIX_MEMORY_KB)\n"
               "  -s, --scale N         window size 640*N x 480*N, 1 to 8 (default: the\n"
               "                        largest that fits the display, which also brings\n"
               "                        down a larger N; MALVIX_SCALE)\n"
               "  -f, --fullscreen      start in full screen (MALVIX_FULLSCREEN=1)\n"
               "      --cpu MODEL       80286 (default) or 8086 (MALVIX_CPU)\n"
               "      --no-mouse        no mouse driver (MALVIX_MOUSE=none)\n"
               "      --no-play-cursor  no line at the sample being heard while the editor\n"
               "                        plays (MALVIX_PLAY_CURSOR=0)\n"
               "      --follow          the view jumps on when the sound being heard leaves\n"
               "                        it (MALVIX_FOLLOW=1; F switches it in the window)\n"
               "  -o, --save-as PATH    where Ctrl+S saves the recording (default: FILE's\n"
               "                        name with -edited before its extension, beside it;\n"
               "                        MALVIX_SAVE_AS). The extension gives the kind:\n"
               "                        .wav, .flac, .ogg, .aiff, .aif the sound as voi2wav\n"
               "                        renders it (.wav and .flac also keep the voice\n"
               "                        bits, so opening them again loses nothing); .voi\n"
               "                        or no audio extension a voice file\n"
               "      --recover         list the recovery journals kept (FILE's only, when\n"
               "                        given), with the file each is about, and end\n",
           .notes = "In the window: the mouse works the editor, and keys click its buttons:\n"
                    "Space Play (Stop while playing), Left/Right the scroll arrows, Shift or\n"
                    "Page Up/Down a whole window, Home/End the track's ends, + and - Zoom\n"
                    "In and Out, Esc Stop, the wheel the arrows (Ctrl: zoom), F follow,\n"
                    "F1 or ? the keys. Ctrl+S saves a copy, Ctrl+Z\n"
                    "undoes, Ctrl+Y (or Ctrl+Shift+Z) redoes; Alt+Enter switches to full\n"
                    "screen; Ctrl+Break is DOS's Ctrl-Break. Closing the window with unsaved\n"
                    "edits asks first; a signal saves them beside FILE with -recovered.\n"
                    "Unsaved edits are also kept in a recovery journal in\n"
                    "$XDG_STATE_HOME/malvix (else ~/.local/state/malvix) within a second:\n"
                    "after a kill or a crash, the next start on the same FILE (same bytes)\n"
                    "offers them back.\n",
           .exitStatus =
               "0 the program ended normally; 1 no display, or FILE cannot\n"
               "be read; 2 usage error; 3 the program's start failed (\"Abnormal program\n"
               "termination\", then the cause); 128 + N ended by signal N.\n"})};
  return p;
}

// The options, each setting in `run` the variable it stands for, by the
// variable's rule.
std::vector<cli::Option> optionsOf(Invocation& run) {
  // A handler returns an empty string when the value is taken and the reason for refusing it
  // otherwise. For an option without a value, `fixed` stands in for the value: --no-mouse applies
  // MALVIX_MOUSE=none.
  const auto setting = [&run](const char* variable, const char* fixed = nullptr) {
    // Handlers hold `run` by reference, so they must not be called after the Invocation they were
    // built for is gone; parseInvocation uses them only while its own `run` lives.
    return [&run, variable, fixed](std::string_view value) {
      return applySetting(run.settings, variable, fixed != nullptr ? fixed : value);
    };
  };
  // Each entry gives the long name, the short letter ('\0' for none), whether a value follows, and
  // the handler.
  return {
      {"memory", 'm', true, setting("MALVIX_MEMORY_KB")},
      {"scale", 's', true, setting("MALVIX_SCALE")},
      {"fullscreen", 'f', false, setting("MALVIX_FULLSCREEN", "1")},
      {"cpu", '\0', true, setting("MALVIX_CPU")},
      {"no-mouse", '\0', false, setting("MALVIX_MOUSE", "none")},
      {"save-as", 'o', true,
       [setting](std::string_view value) {
         // A name Malvix cannot write is refused here, before the window.
         if (std::string why = refusedSaveAs(value); !why.empty()) return why;
         // Builds the MALVIX_SAVE_AS handler and applies it at once, so -o is stored only after it
         // passes refusedSaveAs.
         return setting("MALVIX_SAVE_AS")(value);
       }},
      {"no-play-cursor", '\0', false, setting("MALVIX_PLAY_CURSOR", "0")},
      {"follow", '\0', false, setting("MALVIX_FOLLOW", "1")},
      {"recover", '\0', false,
       [&run](std::string_view) {
         // Only the flag is set; no setting changes, and main lists the journals instead of
         // running.
         run.listJournals = true;
         return std::string();
       }},
  };
}

// What the options leave to check, FILE taken into `run`: MALVIX_SAVE_AS
// from the environment, by the same rule as -o, one FILE at most, and no
// copy over the file edited. Nullopt when all is well, else the exit
// status, said.
std::optional<int> checkInvocation(Invocation& run, const std::vector<std::string>& operands) {
  // The -o value was checked already, but saveAs may instead have come from the environment; an
  // empty saveAs, meaning the default name, is never refused.
  if (const std::string why = refusedSaveAs(run.settings.saveAs);
      !run.settings.saveAs.empty() && !why.empty()) {
    return cli::refuseValue(
        program(), "MALVIX_SAVE_AS " + malvix::files::shownName(run.settings.saveAs) + ": " + why);
  }
  // The second operand is named in the message: `malvix a.voi b.voi` reports "b.voi: one FILE at
  // most".
  if (operands.size() > 1) return cli::usageError(program(), operands[1] + ": one FILE at most");
  if (!operands.empty()) {
    run.file = operands.front();
    // Copies are named after the file edited, beside it; after ZAR.VOI
    // for standard input.
    if (*run.file != "-") run.settings.input = *run.file;
  }
  // A copy is never written over the file it is made from (through a link
  // too).
  if (run.settings.saveAs.empty()) return std::nullopt;
  // Without a FILE, the copy is compared with the input setting instead.
  if (const std::string why =
          refusedOverInput(run.settings.saveAs, run.file.value_or(run.settings.input));
      !why.empty()) {
    return cli::refuseValue(program(), malvix::files::shownName(run.settings.saveAs) + ": " + why);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Invocation> parseInvocation(int argc, char** argv, Settings settings,
                                          int& exitStatus) {
  Invocation run{std::move(settings), std::nullopt};
  // The parser calls the handlers as it meets the options, filling `run` in place.
  const cli::Parsed parsed = cli::parse(program(), optionsOf(run), argc, argv);
  // The parser's status covers --help, --version and usage errors, each already reported.
  if (parsed.exitStatus) {
    exitStatus = *parsed.exitStatus;
    return std::nullopt;
  }
  if (const std::optional<int> status = checkInvocation(run, parsed.operands)) {
    exitStatus = *status;
    return std::nullopt;
  }
  return run;
}

}  // namespace host
