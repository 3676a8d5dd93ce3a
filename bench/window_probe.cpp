// window_probe: measures the window from outside, as a user's X server
// sees it.
//
//   window_probe start N MALVIX DIR   exec to the title's text on screen, N runs
//   window_probe click N              press to pixels changed, N clicks on
//                                     Zoom In and Out of the running Malvix
//                                     window at its editor screen
//
// Prints each run's milliseconds, then the median and the range.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Whether a window's name is Malvix's title, "NAME - Malvix" in WM_NAME
// (or its dash as another character, as a window's older title had it).
bool isMalvixTitle(const char* name) {
  const std::string_view title(name);
  constexpr std::string_view kEnd = " Malvix";
  return title.size() > kEnd.size() && title.substr(title.size() - kEnd.size()) == kEnd;
}

// The viewable top-level window titled by Malvix (of process `pid` when not 0).
Window findWindow(Display* d, Window w, pid_t pid) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name != nullptr) {
    const bool match = isMalvixTitle(name);
    XFree(name);
    XWindowAttributes a{};
    if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
      if (pid == 0) return w;
      const Atom netPid = XInternAtom(d, "_NET_WM_PID", True);
      Atom type{};
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (netPid != None &&
          XGetWindowProperty(d, w, netPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) == Success &&
          data != nullptr) {
        const auto owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
        if (owner == pid) return w;
      }
    }
  }
  Window root{}, parent{};
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && found == 0; ++i) found = findWindow(d, children[i], pid);
    if (children) XFree(children);
  }
  return found;
}

// A checksum of the window's pixels in a rectangle; 0 when it cannot be read.
unsigned long long pixels(Display* d, Window w, int x, int y, int width, int height,
                          bool* anyWhite = nullptr) {
  XImage* image = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  unsigned long long sum = 1469598103934665603ull;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const unsigned long p = XGetPixel(image, i, j);
      if (anyWhite && (p & 0xFFFFFF) == 0xFFFFFF) *anyWhite = true;
      sum = (sum ^ p) * 1099511628211ull;
    }
  }
  XDestroyImage(image);
  return sum;
}

// The CPU time all threads of process `pid` have used so far, in ms (the
// scheduler's own count, in nanoseconds: unlike the wall time, it hardly
// moves with what else the machine runs).
double cpuMs(pid_t pid) {
  double ns = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    double onCpu = 0;
    if (stat >> onCpu) ns += onCpu;
  }
  return ns / 1e6;
}

// Ends process `pid` by SIGTERM, or by SIGKILL when it is still there 2 s
// later, so that a program that does not end never holds the probe up.
void endProcess(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10000);
  }
  std::fprintf(stderr, "window_probe: process %d did not end on SIGTERM\n", static_cast<int>(pid));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%s: median %.1f ms (%.1f-%.1f) over %zu runs\n", what, ms[ms.size() / 2], ms.front(),
              ms.back(), ms.size());
}

int start(Display* d, int runs, const char* malvix, const char* dir) {
  std::vector<double> ms, cpu;
  for (int r = 0; r < runs; ++r) {
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir) != 0) _exit(127);
      execl(malvix, malvix, static_cast<char*>(nullptr));
      _exit(127);
    }
    double took = -1;
    while (msSince(t0) < 10000) {
      const Window w = findWindow(d, DefaultRootWindow(d), pid);
      bool white = false;
      // The title's first line, white on black.
      if (w != 0 && pixels(d, w, 0, 0, 400, 40, &white) != 0 && white) {
        took = msSince(t0);
        cpu.push_back(cpuMs(pid));
        break;
      }
      usleep(200);
    }
    endProcess(pid);
    if (took < 0) {
      std::fprintf(stderr, "window_probe: no title within 10 s\n");
      return 1;
    }
    std::printf("start %d: %.1f ms, %.1f ms of CPU\n", r + 1, took, cpu.back());
    ms.push_back(took);
  }
  report("CPU to title", cpu);
  report("exec to title", ms);
  return 0;
}

int click(Display* d, int runs) {
  const Window w = findWindow(d, DefaultRootWindow(d), 0);
  if (w == 0) {
    std::fprintf(stderr, "window_probe: no Malvix window\n");
    return 1;
  }
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    // Alternately on Zoom In and Zoom Out: each redraws the wave, of which
    // a strip across the middle is watched.
    const int x = a.width * 120 / 1280;
    const int y = a.height * (r % 2 == 0 ? 790 : 872) / 960;
    Window child{};
    int rx = 0, ry = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
    XSync(d, False);
    usleep(150000);
    const int px = a.width * 2 / 5, py = a.height * 3 / 10;
    const int pw = a.width / 5, ph = a.height * 2 / 5;
    const unsigned long long before = pixels(d, w, px, py, pw, ph);
    const Clock::time_point t0 = Clock::now();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    double took = -1;
    while (msSince(t0) < 5000) {
      if (pixels(d, w, px, py, pw, ph) != before) {
        took = msSince(t0);
        break;
      }
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    usleep(250000);
    if (took < 0) {
      std::fprintf(stderr, "window_probe: click %d changed nothing within 5 s\n", r + 1);
      continue;
    }
    ms.push_back(took);
  }
  if (ms.empty()) return 1;
  report("click to pixels", ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Windows come and go while they are looked at; an error about one that
  // has just gone is no failure.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "window_probe: no display\n");
    return 1;
  }
  const std::string mode = argc > 2 ? argv[1] : "";
  const int runs = argc > 2 ? std::atoi(argv[2]) : 0;
  if (mode == "start" && argc == 5 && runs > 0) return start(d, runs, argv[3], argv[4]);
  if (mode == "click" && argc == 3 && runs > 0) return click(d, runs);
  std::fprintf(stderr, "usage: window_probe start N MALVIX DIR | window_probe click N\n");
  return 2;
}
