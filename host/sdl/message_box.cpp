#include "host/sdl/message_box.hpp"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/process/termination_signals.hpp"
#include "host/session/box_text.hpp"

namespace host {
namespace {

// How many boxes are up (a box shown from a failure box's thread too), and
// whether one was closed since the present box came up.
std::atomic<int> boxesUp{0};
std::atomic<bool> closing{false};

// The parent of process `pid`, from /proc/PID/stat: the fourth field, after
// the command's name in parentheses (which may hold anything, ')' too).
pid_t parentOf(const char* pid) {
  const std::string path = std::string("/proc/") + pid + "/stat";
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return -1;
  char line[512] = {};
  const std::size_t n = std::fread(line, 1, sizeof line - 1, file);
  std::fclose(file);
  line[n] = '\0';
  const char* end = std::strrchr(line, ')');
  if (end == nullptr) return -1;
  char state = 0;
  int parent = -1;
  if (std::sscanf(end + 1, " %c %d", &state, &parent) != 2) return -1;
  return parent;
}

// Ends every child process of this one: Malvix starts none of its own, so
// they are the boxes' (their signal handlers are ours, inherited, so only
// SIGKILL ends them).
void endChildren() {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  const pid_t self = ::getpid();
  // NOLINTNEXTLINE(concurrency-mt-unsafe): this thread alone reads this DIR stream
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    if (parentOf(entry->d_name) == self) ::kill(std::atoi(entry->d_name), SIGKILL);
  }
  ::closedir(proc);
}

// This process, as a box's process forked from it sees its parent.
pid_t boxesParent = 0;

// In a process just forked while a box is up (the box's own, or zenity
// that it runs): SIGKILL once the thread that forked it ends, which waits
// for the box and so ends only with Malvix. A parent gone before the
// signal was asked for ends it at once.
extern "C" void boxProcessForked() {
  if (boxesUp.load() == 0) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != boxesParent) ::_exit(1);
}

// Counts a box as up for as long as it lives.
class BoxUp {
 public:
  BoxUp() {
    static std::once_flag forks;
    std::call_once(forks, [] {
      boxesParent = ::getpid();
      ::pthread_atfork(nullptr, nullptr, boxProcessForked);
    });
    if (boxesUp.fetch_add(1) == 0) closing = false;
  }
  ~BoxUp() { boxesUp.fetch_sub(1); }
  BoxUp(const BoxUp&) = delete;
  BoxUp& operator=(const BoxUp&) = delete;
};

BoxEnd ended(int status) {
  if (status == 0) return BoxEnd::kAnswered;
  return closing ? BoxEnd::kClosedBySignal : BoxEnd::kFailed;
}

}  // namespace

namespace {

Uint32 flagsOf(BoxKind kind) {
  switch (kind) {
    case BoxKind::kWarning:
      return SDL_MESSAGEBOX_WARNING;
    case BoxKind::kError:
      return SDL_MESSAGEBOX_ERROR;
    case BoxKind::kInformation:
      break;
  }
  return SDL_MESSAGEBOX_INFORMATION;
}

// SDL's buttons for the box's, numbered by their place.
std::vector<SDL_MessageBoxButtonData> sdlButtons(const Box& box) {
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (std::size_t i = 0; i < box.buttons.size(); ++i) {
    const BoxButton& b = box.buttons[i];
    Uint32 flags = 0;
    if (b.returnKey) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (b.escapeKey) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back({flags, static_cast<int>(i), b.label.c_str()});
  }
  return buttons;
}

// The button Escape chooses (the last when none is marked).
std::size_t escapeButton(const Box& box) {
  for (std::size_t i = 0; i < box.buttons.size(); ++i) {
    if (box.buttons[i].escapeKey) return i;
  }
  return box.buttons.empty() ? 0 : box.buttons.size() - 1;
}

}  // namespace

BoxAnswer showBox(const Box& box, SDL_Window* parent) {
  const BoxUp up;
  // Long lines (a long path) broken, so that the box fits the screen.
  const std::string text = boxText(box.text);
  int status = 0;
  int button = -1;
  if (box.buttons.empty()) {
    status = SDL_ShowSimpleMessageBox(flagsOf(box.kind), box.title.c_str(), text.c_str(), parent);
  } else {
    const std::vector<SDL_MessageBoxButtonData> buttons = sdlButtons(box);
    const SDL_MessageBoxData data{flagsOf(box.kind),
                                  parent,
                                  box.title.c_str(),
                                  text.c_str(),
                                  static_cast<int>(buttons.size()),
                                  buttons.data(),
                                  nullptr};
    status = SDL_ShowMessageBox(&data, &button);
  }
  BoxAnswer answer;
  answer.end = ended(status);
  if (answer.end == BoxEnd::kFailed) answer.error = SDL_GetError();
  // A box closed without a button (its window closed) is its Escape's.
  answer.button = button >= 0 ? static_cast<std::size_t>(button) : escapeButton(box);
  return answer;
}

void closeMessageBoxes() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (boxesUp.load() > 0 && std::chrono::steady_clock::now() < until) {
    closing = true;
    endChildren();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

SignalsCloseBoxes::SignalsCloseBoxes() {
  catchTerminationSignals();
  try {
    watcher_ = std::thread([this] { watch(); });
  } catch (const std::system_error&) {
    // No thread to watch with: a signal is noted, and the box waits.
  }
}

SignalsCloseBoxes::~SignalsCloseBoxes() {
  done_ = true;
  if (!watcher_.joinable()) return;
  stopWaitingForSignals();
  watcher_.join();
}

void SignalsCloseBoxes::watch() {
  if (!signalPending() && !waitForSignal()) return;
  // The box may not be up yet: it is closed as soon as it is.
  while (!done_) {
    closeMessageBoxes();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace host
