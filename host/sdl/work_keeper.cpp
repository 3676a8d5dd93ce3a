#include "host/sdl/work_keeper.hpp"

#include <cstdio>
#include <string_view>

#include "host/edit/save_copy.hpp"
#include "lib/voice/voice_time.hpp"

namespace host {
namespace {

constexpr const char* kTitle = "Malvix";

// The buttons of the question asked on closing, as SDL numbers them.
enum Answer { kSave = 0, kDiscard = 1, kCancel = 2 };

}  // namespace

WorkKeeper::WorkKeeper(pc::HostPort& port, const Settings& settings)
    : port_(port),
      input_(settings.input),
      saveName_(settings.saveAs.empty() ? nameBeside(settings.input, "-edited") : settings.saveAs),
      recoveryName_(nameBeside(settings.input, "-recovered")) {}

void WorkKeeper::changed(const pc::EditorState& state) {
  if (!started_) {
    keyWaitsAtStart_ = port_.keyWaits();
    started_ = true;
    const int64_t whole = port_.lastOpenedFileSize();
    if (whole > state.length()) {
      const auto loaded = static_cast<uint64_t>(state.length());
      std::fprintf(stderr,
                   "malvix: %s is %lld bytes (%s); the memory holds only its first %llu bytes "
                   "(%s), which are what is edited and saved\n",
                   input_.c_str(), static_cast<long long>(whole),
                   malvix::tools::timeOf(static_cast<uint64_t>(whole)).c_str(),
                   static_cast<unsigned long long>(loaded), malvix::tools::timeOf(loaded).c_str());
    }
  }
  history_.changed(state);
}

std::optional<pc::EditorState> WorkKeeper::toRestore() {
  return history_.toRestore();
}

bool WorkKeeper::closing() const {
  return started_ && port_.keyWaits() > keyWaitsAtStart_;
}

bool WorkKeeper::key(const SDL_Keysym& k, SDL_Window* window) {
  if (!started_ || (k.mod & KMOD_CTRL) == 0 || (k.mod & KMOD_ALT) != 0) return false;
  const bool shift = (k.mod & KMOD_SHIFT) != 0;
  switch (k.sym) {
    case SDLK_s:
      save(window);
      return true;
    case SDLK_z:
    case SDLK_y:
      // After the editor has ended there is nothing to put a state back in.
      if (!closing() && ((k.sym == SDLK_z && !shift) ? history_.undo() : history_.redo())) {
        port_.wakeEditor();
      }
      return true;
    default:
      return false;
  }
}

bool WorkKeeper::save(SDL_Window* window) {
  const std::optional<pc::EditorState> state = history_.current();
  if (!state) return false;
  std::string error;
  const bool ok = saveRecording(saveName_, *state->recording, error);
  std::string title;
  if (ok) {
    history_.saved(state->recording);
    std::printf("malvix: saved the recording (%d bytes) as %s\n", state->length(),
                saveName_.c_str());
    title = std::string(kTitle) + " - saved as " + saveName_;
  } else {
    std::printf("malvix: could not save the recording as %s: %s\n", saveName_.c_str(),
                error.c_str());
    title = std::string(kTitle) + " - not saved: " + error;
  }
  std::fflush(stdout);
  SDL_SetWindowTitle(window, title.c_str());
  titleAbout_ = state->recording;
  titleSet_ = true;
  if (ok && linesShown_) {
    showClosingLines("Your edits were saved as " + saveName_ + ".", "");
    linesShown_ = false;
  }
  return ok;
}

bool WorkKeeper::mayClose(SDL_Window* window) {
  if (!history_.unsaved()) return true;
  const std::string message =
      "The recording has edits that are not saved.\nSave them as " + saveName_ + "?";
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kSave, "Save"},
      {0, kDiscard, "Discard"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancel, "Cancel"},
  };
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING,
                               window,
                               "Malvix: unsaved edits",
                               message.c_str(),
                               SDL_arraysize(buttons),
                               buttons,
                               nullptr};
  int answer = kCancel;
  if (SDL_ShowMessageBox(&box, &answer) != 0) {
    // No question can be asked: the edits are saved rather than lost.
    std::fprintf(stderr, "malvix: cannot ask whether to save the edits (%s)\n", SDL_GetError());
    answer = kSave;
  }
  switch (answer) {
    case kSave:
      return save(window);
    case kDiscard:
      return true;
    default:
      return false;
  }
}

void WorkKeeper::signalled(int sig) {
  if (!history_.unsaved()) return;
  const std::optional<pc::EditorState> state = history_.current();
  std::string error;
  if (saveVoiceFile(recoveryName_, *state->recording, error)) {
    history_.saved(state->recording);
    std::fprintf(stderr, "malvix: signal %d: the unsaved edits were saved as %s\n", sig,
                 recoveryName_.c_str());
  } else {
    std::fprintf(stderr, "malvix: signal %d: the unsaved edits could not be saved as %s: %s\n", sig,
                 recoveryName_.c_str(), error.c_str());
  }
}

void WorkKeeper::tick(SDL_Window* window) {
  if (!started_) return;
  if (titleSet_) {
    const std::optional<pc::EditorState> state = history_.current();
    if (state && state->recording != titleAbout_) {
      SDL_SetWindowTitle(window, kTitle);
      titleSet_ = false;
      titleAbout_.reset();
    }
  }
  if (!linesShown_ && closing() && history_.unsaved()) {
    showClosingLines("Your edits are not saved.", "Ctrl+S saves them as " + saveName_ + ".");
    linesShown_ = true;
  }
}

void WorkKeeper::showClosingLines(const std::string& first, const std::string& second) {
  const std::string blank(80, ' ');
  port_.writeText(0, kFirstLineRow, blank, kLineAttribute);
  port_.writeText(0, kFirstLineRow + 1, blank, kLineAttribute);
  port_.writeText(0, kFirstLineRow, first, kLineAttribute);
  port_.writeText(0, kFirstLineRow + 1, second, kLineAttribute);
}

}  // namespace host
