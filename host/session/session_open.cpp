// Open: another recording, chosen in the file chooser or dropped on the
// window, opened as a new run on it would open it. The session ends this
// run as closing the window does; the window's owner starts the next.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/chooser/recording_filters.hpp"
#include "host/session/session.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/owned_descriptor.hpp"
#include "lib/files/shown_name.hpp"

namespace host {
namespace {

// Why `path` cannot be opened for reading at all (it is not there, not
// readable, or a folder); empty when it can be tried. What it holds is
// learnt only when the next run reads it.
std::string unreadable(const std::string& path) {
  const malvix::files::OwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.fd < 0) return malvix::files::errorText(errno);
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return malvix::files::errorText(errno);
  return S_ISDIR(st.st_mode) ? "a folder, not a recording" : "";
}

}  // namespace

void Session::askOpen() {
  if (chooserAsked_) return;  // one chooser at a time
  std::error_code error;
  const std::filesystem::path input = std::filesystem::absolute(input_, error);
  chooser::ChooserRequest request;
  request.mode = chooser::ChooserMode::kOpen;
  request.title = "Open a recording";
  if (!error) request.folder = input.parent_path().string();
  request.filters = chooser::openFilters();
  if (ui_.askFile(request)) chooserAsked_ = request.mode;
}

// A file that cannot even be read is said, and this run goes on.
void Session::open(const std::string& path) {
  if (fileToOpen_) return;
  if (const std::string why = unreadable(path); !why.empty()) {
    const std::string shown = malvix::files::shownName(path);
    std::fprintf(stderr, "malvix: cannot open %s: %s\n", shown.c_str(), why.c_str());
    tell(Box{BoxKind::kError, "Malvix: cannot open", "Cannot open " + shown + ":\n" + why, {}},
         "show that the file cannot be opened");
    return;
  }
  if (!mayClose()) return;
  fileToOpen_ = path;
  port_.requestTermination(0);
}

}  // namespace host
