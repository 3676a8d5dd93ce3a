#include "host/app/recovery_start.hpp"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "host/edit/journal_owner.hpp"
#include "host/edit/journal_store.hpp"

namespace host {
namespace {

// The journals of one input found at the start: those this run now owns
// (their owners gone), and the live runs that own the others.
struct InputJournals {
  std::map<std::string, std::shared_ptr<JournalLock>> owned;
  std::set<std::string> names;  // every journal name of the input, owned or not
  std::vector<JournalOwner> live;
};

// Every journal name of the input whose stem is `stem`, from its journals,
// its owner files and the temporary files a killed run left.
std::set<std::string> journalNamesOf(const std::string& folder, const std::string& stem) {
  std::set<std::string> names;
  for (const std::string& entry : regularFilesIn(folder)) {
    std::optional<std::string> name = isJournalName(entry) ? entry : journalOfOwner(entry);
    if (!name) name = journalOfTemporary(entry);
    if (name && isJournalOf(*name, stem)) names.insert(*name);
  }
  return names;
}

InputJournals ownGoneJournals(const std::string& folder, const std::string& stem) {
  InputJournals journals;
  journals.names = journalNamesOf(folder, stem);
  for (const std::string& name : journals.names) {
    OwnAttempt attempt = ownJournal(folder, name, thisRun());
    if (attempt.lock) {
      settleTemporaries(folder, name);
      journals.owned.emplace(name, std::move(attempt.lock));
    } else if (attempt.liveOwner) {
      journals.live.push_back(*attempt.liveOwner);
    } else {
      std::fprintf(stderr, "malvix: %s; that journal is left alone\n", attempt.error.c_str());
    }
  }
  return journals;
}

// The live runs on the same file, on standard error and as the notice.
std::string tellLive(const std::vector<JournalOwner>& live, const std::string& input) {
  std::string notice;
  for (const JournalOwner& owner : live) {
    const std::string process = owner.process > 0 ? std::to_string(owner.process) : "?";
    std::fprintf(stderr,
                 "malvix: %s is also open in Malvix, process %s on %s (user %s): edits there are "
                 "kept there\n",
                 input.c_str(), process.c_str(), owner.host.c_str(), owner.user.c_str());
    if (notice.empty()) notice = "also open in Malvix, process " + process;
  }
  if (!notice.empty()) notice += ": edits there are kept there";
  return notice;
}

// The offered journal's answer, the journal removed on Discard.
RecoveryAnswer offerJournal(const std::string& folder, const FoundJournal& f,
                            const JournalInput& input, const MachineRoom& room,
                            const AskRecovery& ask, std::string& notice) {
  const RecoveryOffer offer{
      input.path,       folder + "/" + f.name, journalTime(f.writtenAt),
      f.recordingBytes, room.memoryKb,         recoveryFit(f.recordingBytes, room)};
  if (!offer.fit.fits) {
    const std::string need = offer.fit.neededKb > 0
                                 ? "start Malvix with -m " + std::to_string(offer.fit.neededKb)
                                 : "no memory Malvix can have holds them";
    std::fprintf(stderr,
                 "malvix: %s holds %llu bytes of edits of %s, more than %d KB of memory holds: %s "
                 "to recover them\n",
                 offer.journal.c_str(), static_cast<unsigned long long>(f.recordingBytes),
                 input.path.c_str(), room.memoryKb, need.c_str());
    notice = "unsaved edits kept need more memory: " + need;
  }
  RecoveryAnswer answer = ask(offer);
  if (!offer.fit.fits && answer == RecoveryAnswer::kRecover) answer = RecoveryAnswer::kLater;
  std::string error;
  if (answer == RecoveryAnswer::kDiscard && !removeJournalFile(folder, f.name, error)) {
    std::fprintf(stderr, "malvix: cannot remove the recovery journal: %s\n", error.c_str());
    answer = RecoveryAnswer::kLater;
  }
  if (answer == RecoveryAnswer::kDiscard) notice.clear();
  return answer;
}

// Owns the journal this run writes: `name` when this run owns it already,
// else the first free name whose lock it can take; none (with `error`)
// when the folder takes no owner file at all (read-only, full).
std::shared_ptr<JournalLock> ownRunsJournal(const std::string& folder, const std::string& stem,
                                            std::string& name, InputJournals& journals,
                                            std::string& error) {
  if (const auto it = journals.owned.find(name); it != journals.owned.end()) return it->second;
  std::set<std::string> taken = journals.names;
  for (int tries = 0; tries < 100; ++tries) {
    OwnAttempt attempt = ownJournal(folder, name, thisRun());
    if (attempt.lock) return std::move(attempt.lock);
    if (!attempt.liveOwner && !attempt.notOurs) {
      error = attempt.error;
      return nullptr;
    }
    // Another's live journal, or a name held by something not ours (a FIFO
    // where its owner file goes): the next name.
    if (attempt.notOurs) std::fprintf(stderr, "malvix: %s\n", attempt.error.c_str());
    taken.insert(name);
    name = freeJournalName(stem, taken);
  }
  error = folder + ": no free journal name";
  return nullptr;
}

// No journal for this run: said on standard error and in the window.
void noJournal(StartFacts::Journal& j, const std::string& error) {
  std::fprintf(stderr, "malvix: no recovery journal: %s\n", error.c_str());
  j.notice = "unsaved edits not kept: " + error;
}

// The journals this run now owns, read: only they are offered.
std::vector<FoundJournal> ownedJournals(const std::string& folder, const InputJournals& journals) {
  std::vector<FoundJournal> found;
  for (const auto& [name, lock] : journals.owned) {
    if (auto f = findJournal(folder, name)) found.push_back(std::move(*f));
  }
  return found;
}

// The journal names this run may not take: the input's, and every other
// journal in the folder; the one offered is free again once discarded.
std::set<std::string> takenNames(const std::string& folder, const InputJournals& journals,
                                 RecoveryAnswer answer, const std::optional<std::string>& offered) {
  std::set<std::string> taken = journals.names;
  for (const std::string& entry : regularFilesIn(folder)) {
    if (isJournalName(entry)) taken.insert(entry);
  }
  if (answer == RecoveryAnswer::kDiscard) taken.erase(*offered);
  return taken;
}

// The journal this run writes, `name` in `folder`, about `input`.
void keepJournal(StartFacts::Journal& j, const std::string& folder, const std::string& name,
                 const JournalInput& input) {
  j.folder = folder;
  j.name = name;
  j.inputPath = input.path;
  j.inputSize = input.size;
  j.inputHash = input.hash;
  j.inputModified = input.modified;
  j.inputInode = input.inode;
}

}  // namespace

std::string journalTime(int64_t secondsSinceEpoch) {
  const auto t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  char text[32] = "?";
  if (localtime_r(&t, &local) != nullptr) std::strftime(text, sizeof text, "%F %T", &local);
  return text;
}

void startJournal(const Settings& settings, StartFacts& facts,
                  const std::optional<std::string>& file, const MachineRoom& room,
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
  StartFacts::Journal& j = facts.journal;
  if (!makeJournalFolder(*folder, error)) {
    noJournal(j, error);
    return;
  }
  const std::string stem = journalStem(input->path);
  InputJournals journals = ownGoneJournals(*folder, stem);
  j.notice = tellLive(journals.live, settings.input);
  const std::vector<FoundJournal> found = ownedJournals(*folder, journals);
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
    offered = found[*decision.offer].name;
    std::string notice;
    answer = offerJournal(*folder, found[*decision.offer], *input, room, ask, notice);
    if (!notice.empty()) j.notice = notice;
  }
  std::string name =
      journalForRun(stem, takenNames(*folder, journals, answer, offered), offered, answer);
  j.lock = ownRunsJournal(*folder, stem, name, journals, error);
  if (!j.lock) {
    noJournal(j, error);
    return;
  }
  keepJournal(j, *folder, name, *input);
  j.recover = answer == RecoveryAnswer::kRecover && offered.has_value();
}

}  // namespace host
