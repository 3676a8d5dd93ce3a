#include "host/edit/journal_policy.hpp"

#include <cstdio>
#include <span>

namespace host {

std::optional<std::string> journalFolder(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
    return std::string(xdgStateHome) + "/malvix";
  }
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/malvix";
  return std::nullopt;
}

std::string journalStem(const std::string& absolutePath) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(absolutePath.data());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(fnv1a64(std::span(bytes, absolutePath.size()))));
  return hex;
}

std::string freeJournalName(const std::string& stem, const std::set<std::string>& taken) {
  std::string name = stem + ".mvj";
  for (int n = 2; taken.contains(name); ++n) name = stem + "-" + std::to_string(n) + ".mvj";
  return name;
}

bool isJournalName(const std::string& name) {
  return name.size() > 4 && name.ends_with(".mvj");
}

StartDecision startDecision(const JournalInput& input, const std::vector<FoundJournal>& found) {
  StartDecision decision;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const FoundJournal& f = found[i];
    if (!f.input || f.input->path != input.path) continue;
    if (*f.input != input) {
      decision.otherBytes.push_back(i);
    } else if (!decision.offer || f.writtenAt > found[*decision.offer].writtenAt) {
      decision.offer = i;
    }
  }
  return decision;
}

std::string journalForRun(const std::string& stem, const std::set<std::string>& taken,
                          const std::optional<std::string>& offered, RecoveryAnswer answer) {
  if (offered && answer == RecoveryAnswer::kRecover) return *offered;
  std::set<std::string> left = taken;
  if (offered && answer == RecoveryAnswer::kDiscard) left.erase(*offered);
  return freeJournalName(stem, left);
}

JournalStep journalStep(bool toldSinceLastStep, bool unsaved, bool journalThere,
                        std::chrono::milliseconds sinceLastWrite,
                        std::chrono::milliseconds interval) {
  if (!toldSinceLastStep) return JournalStep::kNothing;
  if (!unsaved) return journalThere ? JournalStep::kRemove : JournalStep::kNothing;
  return sinceLastWrite >= interval ? JournalStep::kWrite : JournalStep::kWait;
}

InputNow inputNow(const JournalInput& kept, const std::optional<JournalInput>& now) {
  if (!now) return InputNow::kGone;
  return *now == kept ? InputNow::kSame : InputNow::kChanged;
}

bool keepsJournal(RunEnd end, bool unsaved) {
  return end == RunEnd::kClean && unsaved;
}

}  // namespace host
