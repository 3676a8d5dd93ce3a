// The recovery journals on disk: the folder (created 0700, refused unless
// it is the user's own), atomic writes (a temporary file in the same
// folder, synced, renamed into place, the folder synced), removal,
// listing (only the user's own regular files are opened, never through a
// link, never waiting on a FIFO or a device), the temporary files a killed
// run left, and the identity of an input file.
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
// resolved), size, first bytes' hash, modification time and inode; none
// (with `error`) when it cannot be read. Reads at most kIdentityHead bytes.
std::optional<JournalInput> identifyInput(const std::string& path, std::string& error);

// Makes `folder` and any missing parent, each 0700, then checks it as
// checkJournalFolder does.
bool makeJournalFolder(const std::string& folder, std::string& error);
// Whether `folder` is there and one a journal may be kept in and read from
// (journalFolderRefusal, stateFolderRefusal of its parent); `error` says
// why not ("FOLDER: why").
bool checkJournalFolder(const std::string& folder, std::string& error);

// Opens `path` as one of the user's own regular files: never through a
// symbolic link, never waiting (a FIFO's open would), and refused (-1,
// errno set) when it is anything else. `flags` may add O_RDWR, O_CREAT.
int openOwnRegularFile(const std::string& path, int flags, unsigned mode = 0600);

// Puts `bytes` at folder/name so that it is either as before or whole.
bool writeJournalFile(const std::string& folder, const std::string& name,
                      std::span<const uint8_t> bytes, std::string& error);
// Removes folder/name (there or not); false with `error` when it stays.
bool removeJournalFile(const std::string& folder, const std::string& name, std::string& error);

// The journal at `path`; none when it cannot be read or is not one.
std::optional<Journal> readJournal(const std::string& path);
// Every journal's name in `folder`, each with its input (when it can be
// read) and time, in the order of their names; entries that are not
// regular files (FIFOs, devices, links, folders) are left out unopened.
std::vector<FoundJournal> findJournals(const std::string& folder);
// The journal `name` in `folder` as findJournals finds it; none when it is
// not a regular file there.
std::optional<FoundJournal> findJournal(const std::string& folder, const std::string& name);
// Every name in `folder` of an entry that is a regular file, sorted.
std::vector<std::string> regularFilesIn(const std::string& folder);

// Settles the temporary files a killed run left of journal `name` (whose
// owner is gone): a whole one newer than the journal takes its place, any
// other is removed (temporaryStep).
void settleTemporaries(const std::string& folder, const std::string& name);

}  // namespace host
