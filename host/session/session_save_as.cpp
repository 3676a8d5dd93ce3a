// Save As: a name asked for through the desktop's file chooser, then taken
// as the user's own name for copies, exactly as -o gives one; and the
// chooser's answers, for Save As and Open alike.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "host/chooser/recording_filters.hpp"
#include "host/edit/save_copy.hpp"
#include "host/session/session.hpp"
#include "lib/files/own_descriptor.hpp"
#include "lib/files/shown_name.hpp"

namespace host {

using chooser::ChooserAnswer;

// The chooser opens where Ctrl+S would save now, proposing that name.
void Session::askSaveAs() {
  if (chooserAsked_) return;  // one chooser at a time
  std::error_code error;
  const std::filesystem::path now = std::filesystem::absolute(saveName(), error);
  chooser::ChooserRequest request;
  request.mode = chooser::ChooserMode::kSave;
  request.title = "Save the recording as";
  if (!error) request.folder = now.parent_path().string();
  request.name = now.filename().string();
  request.filters = chooser::saveFilters(request.name);
  if (ui_.askFile(request)) chooserAsked_ = request.mode;
}

void Session::takeChosenFile() {
  if (!chooserAsked_) return;
  const std::optional<ChooserAnswer> answer = ui_.fileChosen();
  if (!answer) return;
  const chooser::ChooserMode mode = *std::exchange(chooserAsked_, std::nullopt);
  switch (answer->kind) {
    case ChooserAnswer::Kind::kChosen:
      if (mode == chooser::ChooserMode::kSave) {
        saveAs(answer->path);
      } else {
        open(answer->path);
      }
      break;
    case ChooserAnswer::Kind::kCancelled:
      break;
    case ChooserAnswer::Kind::kFailed:
    case ChooserAnswer::Kind::kUnavailable:
      std::fprintf(stderr, "%s\n", answer->line.c_str());
      tell(Box{BoxKind::kWarning, "Malvix: no file chooser", answer->line, {}},
           "show that no file chooser answered");
      break;
  }
}

// The name chosen is checked as -o's is, then every save goes there.
void Session::saveAs(const std::string& name) {
  const std::string edited = whole_.name == "standard input" ? "-" : input_;
  std::string why = refusedSaveAs(name);
  if (why.empty()) why = refusedOverInput(name, edited);
  if (!why.empty()) {
    const std::string shown = malvix::files::shownName(name);
    std::fprintf(stderr, "malvix: not saved as %s: %s\n", shown.c_str(), why.c_str());
    tell(Box{BoxKind::kError,
             "Malvix: not saved",
             "The recording cannot be saved as " + shown + ":\n" + why,
             {}},
         "show that the save was refused");
    return;
  }
  saveAs_ = name;
  // Copies that go to standard output move the status lines off it.
  status_ = malvix::files::ownDescriptor(name) == STDOUT_FILENO ? stderr : stdout;
  saveAsChosen_ = true;
  save();
}

}  // namespace host
