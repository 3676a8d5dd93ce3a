#include "host/app/journal_list.hpp"

#include <string>

#include "host/app/recovery_start.hpp"
#include "host/edit/journal_store.hpp"
#include "lib/cli/plural.hpp"
#include "lib/files/shown_name.hpp"
#include "lib/voice/voice_time.hpp"

namespace host {
using malvix::files::shownName;

namespace {

const char* inputNowText(InputNow now) {
  switch (now) {
    case InputNow::kSame:
      return "there with the same bytes: offered when Malvix opens it";
    case InputNow::kChanged:
      return "changed since: not offered";
    case InputNow::kGone:
      return "gone: not offered";
  }
  return "";
}

}  // namespace

void listJournals(std::FILE* out) {
  const auto folder = journalFolderOfEnvironment();
  if (!folder) {
    std::fputs("No folder for recovery journals (neither XDG_STATE_HOME nor HOME is set).\n", out);
    return;
  }
  const std::vector<FoundJournal> found = findJournals(*folder);
  if (found.empty()) {
    std::fprintf(out, "No recovery journals in %s.\n", shownName(*folder).c_str());
    return;
  }
  std::fprintf(out, "Recovery journals in %s:\n", shownName(*folder).c_str());
  for (const FoundJournal& f : found) {
    const std::string path = *folder + "/" + f.name;
    const std::optional<Journal> journal = readJournal(path);
    if (!journal) {
      std::fprintf(out, "%s\n  not a journal this Malvix can read\n", shownName(path).c_str());
      continue;
    }
    std::string error;
    const auto now = identifyInput(journal->input.path, error);
    const auto length = static_cast<uint64_t>(journal->state.length());
    std::fprintf(out, "%s\n  written %s, %s of recording (%s)\n  of %s\n  input %s\n",
                 shownName(path).c_str(), journalTime(f.writtenAt).c_str(),
                 malvix::cli::counted(length, "byte", "bytes").c_str(),
                 malvix::tools::timeOf(length).c_str(), shownName(journal->input.path).c_str(),
                 inputNowText(inputNow(journal->input, now)));
  }
  std::fputs(
      "Malvix deletes no journal unasked: Discard at the start removes one, and so may rm.\n"
      "To keep the edits of a journal whose input is gone or changed, put the input back "
      "as it was.\n",
      out);
}

}  // namespace host
