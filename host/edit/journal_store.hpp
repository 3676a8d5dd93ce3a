// The recovery journals on disk: the folder (created 0700), atomic writes
// (a temporary file in the same folder, synced, renamed into place, the
// folder synced), removal, listing, and the identity of an input file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/edit/journal_file.hpp"
#include "host/edit/journal_policy.hpp"

namespace host {

// The journal folder of this process's environment; none without one.
std::optional<std::string> journalFolderOfEnvironment();

// The file at `path` as a journal identifies it: its absolute path (links
// resolved), size and hash; none (with `error`) when it cannot be read.
std::optional<JournalInput> identifyInput(const std::string& path, std::string& error);

// Makes `folder` and any missing parent, each 0700.
bool makeJournalFolder(const std::string& folder, std::string& error);

// Puts `bytes` at folder/name so that it is either as before or whole.
bool writeJournalFile(const std::string& folder, const std::string& name,
                      std::span<const uint8_t> bytes, std::string& error);
// Removes folder/name (there or not); false with `error` when it stays.
bool removeJournalFile(const std::string& folder, const std::string& name, std::string& error);

// The journal at `path`; none when it cannot be read or is not one.
std::optional<Journal> readJournal(const std::string& path);
// Every journal's name in `folder`, each with its input (when it can be
// read) and time, in the order of their names.
std::vector<FoundJournal> findJournals(const std::string& folder);

}  // namespace host
