// Open: another recording, chosen in the file chooser or dropped on the
// window, opened as a new run on it would open it. The session ends this
// run as closing the window does; the window's owner starts the next.
#include <filesystem>
#include <system_error>

#include "host/chooser/recording_filters.hpp"
#include "host/session/session.hpp"

namespace host {

void Session::askOpen() {
  if (chooserAsked_) return;
  std::error_code error;
  const std::filesystem::path input = std::filesystem::absolute(input_, error);
  chooser::ChooserRequest request;
  request.mode = chooser::ChooserMode::kOpen;
  request.title = "Open a recording";
  if (!error) request.folder = input.parent_path().string();
  request.filters = chooser::openFilters();
  if (ui_.askFile(request)) chooserAsked_ = request.mode;
}

void Session::open(const std::string& path) {
  if (fileToOpen_ || !mayClose()) return;
  fileToOpen_ = path;
  port_.requestTermination(0);
}

}  // namespace host
