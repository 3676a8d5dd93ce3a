/*
 * Prints the --recover listing. It finds and checks the journal folder and collects its journals.
 * When FILE is given, it keeps only those whose recorded input path equals FILE's absolute, weakly
 * canonical path. For each journal it reads the file and prints when it was written, the
 * recording's size and play time, its input and how that input stands now, and who wrote it. A
 * journal that cannot be read gets one line and the listing goes on; it closes with how journals
 * are removed.
 */
#include "host/app/journal_list.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/app/recovery_start.hpp"
#include "host/edit/journal_owner.hpp"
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
  // Reached only for a value outside the three enumerators; it prints as nothing.
  return "";
}

// Who wrote the journal `name`, and whether that run still runs.
std::string ownerLine(const std::string& folder, const std::string& name) {
  const OwnerNow now = ownerNow(folder, name);
  // With no owner known, the empty line makes the later fputs print nothing.
  if (!now.owner) return "";
  return "  written by Malvix, process " + std::to_string(now.owner->process) + " on " +
         now.owner->host + " (user " + now.owner->user + "), started " +
         journalTime(now.owner->startedAt) +
         (now.running ? ": still running, its edits are kept there\n" : ": ended\n");
}

}  // namespace

void listJournals(std::FILE* out, const std::optional<std::string>& file) {
  const auto folder = journalFolderOfEnvironment();
  if (!folder) {
    std::fputs("No folder for recovery journals (neither XDG_STATE_HOME nor HOME is set).\n", out);
    return;
  }
  if (std::string why; !checkJournalFolder(*folder, why)) {
    std::fprintf(out, "No recovery journals read: %s.\n", shownName(why).c_str());
    return;
  }
  // FILE's journals, by its absolute path (there or not).
  std::error_code ec;
  const std::string only =
      file ? std::filesystem::weakly_canonical(std::filesystem::absolute(*file, ec), ec).string()
           : "";
  std::vector<FoundJournal> found = findJournals(*folder);
  if (file) {
    // Journals that record no input are dropped as well, since they cannot be FILE's.
    std::erase_if(found, [&](const FoundJournal& f) { return !f.input || f.input->path != only; });
  }
  if (found.empty()) {
    // Without FILE, `only` is empty and both %s print nothing: "No recovery journals in <folder>."
    std::fprintf(out, "No recovery journals%s%s in %s.\n", file ? " of " : "",
                 shownName(only).c_str(), shownName(*folder).c_str());
    return;
  }
  std::fprintf(out, "Recovery journals%s%s in %s:\n", file ? " of " : "", shownName(only).c_str(),
               shownName(*folder).c_str());
  for (const FoundJournal& f : found) {
    const std::string path = *folder + "/" + f.name;
    const std::optional<Journal> journal = readJournal(path);
    if (!journal) {
      std::fprintf(out, "%s\n  not a journal this Malvix can read\n", shownName(path).c_str());
      continue;
    }
    std::string error;
    // The input as it is now, compared by inputNow with what the journal recorded, picks the
    // status text.
    const auto now = identifyInput(journal->input.path, error);
    const auto length = static_cast<uint64_t>(journal->state.length());
    std::fprintf(out, "%s\n  written %s, %s of recording (%s)\n  of %s\n  input %s\n",
                 shownName(path).c_str(), journalTime(f.writtenAt).c_str(),
                 malvix::cli::counted(length, "byte", "bytes").c_str(),
                 malvix::voice::timeOf(length).c_str(), shownName(journal->input.path).c_str(),
                 inputNowText(inputNow(journal->input, now)));
    std::fputs(ownerLine(*folder, f.name).c_str(), out);
  }
  std::fputs(
      "Malvix deletes no journal unasked: Discard at the start removes one, and so may rm.\n"
      "To keep the edits of a journal whose input is gone or changed, put the input back "
      "as it was.\n",
      out);
}

}  // namespace host
