#include "host/app/recovery_start.hpp"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

#include "host/edit/journal_store.hpp"

namespace host {

std::string journalTime(int64_t secondsSinceEpoch) {
  const auto t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  char text[32] = "?";
  if (localtime_r(&t, &local) != nullptr) std::strftime(text, sizeof text, "%F %T", &local);
  return text;
}

void startJournal(Settings& settings, const std::optional<std::string>& file,
                  const AskRecovery& ask) {
  // A stream (standard input, a FIFO) cannot be read again to be known
  // by: no journal is kept of it.
  std::error_code notThere;
  if (file && (*file == "-" || !std::filesystem::is_regular_file(*file, notThere))) return;
  const std::optional<std::string> folder = journalFolderOfEnvironment();
  if (!folder) return;
  std::string error;
  const std::optional<JournalInput> input = identifyInput(settings.input, error);
  if (!input) return;
  const std::vector<FoundJournal> found = findJournals(*folder);
  const StartDecision decision = startDecision(*input, found);
  for (const std::size_t i : decision.otherBytes) {
    std::fprintf(stderr,
                 "malvix: %s/%s holds edits of an earlier version of %s; malvix --recover "
                 "lists it\n",
                 folder->c_str(), found[i].name.c_str(), settings.input.c_str());
  }
  std::optional<std::string> offered;
  RecoveryAnswer answer = RecoveryAnswer::kLater;
  if (decision.offer) {
    const FoundJournal& f = found[*decision.offer];
    offered = f.name;
    answer = ask(input->path, *folder + "/" + f.name, journalTime(f.writtenAt));
    if (answer == RecoveryAnswer::kDiscard && !removeJournalFile(*folder, f.name, error)) {
      std::fprintf(stderr, "malvix: cannot remove the recovery journal: %s\n", error.c_str());
      answer = RecoveryAnswer::kLater;
    }
  }
  std::set<std::string> taken;
  for (const FoundJournal& f : found) taken.insert(f.name);
  Settings::Journal& j = settings.journal;
  j.folder = *folder;
  j.name = journalForRun(journalStem(input->path), taken, offered, answer);
  j.inputPath = input->path;
  j.inputSize = input->size;
  j.inputHash = input->hash;
  j.recover = answer == RecoveryAnswer::kRecover && offered.has_value();
}

}  // namespace host
