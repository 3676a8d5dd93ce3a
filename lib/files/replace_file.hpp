// Writing a tool's output to the name it was given, whatever that name is.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace malvix::files {

// Writes a tool's output to `path`, according to what the name stands for:
//
// - "-": standard output, written straight through; so are the names of
//   this process's own open descriptors (/dev/stdout, /dev/stderr,
//   /dev/fd/N, /proc/self/fd/N): written at the descriptor's offset, as the
//   shell opened it (">>" appends), never replaced;
// - a symbolic link: followed to its final target, which is then written by
//   these same rules; the link stays a link;
// - a regular file, or a name not yet there: through a temporary file in the
//   same directory, renamed into place once written and synced, so that
//   `path` is either untouched or complete. An existing file keeps its mode
//   (and its owner, where the process may give it); a new one gets 0666 less
//   the umask. On any failure the temporary file is removed; so it is on
//   SIGINT, SIGTERM, SIGHUP or SIGXFSZ while it is being written, when the
//   signal would end the process as it is. A signal the caller catches (or
//   ignores) stays the caller's: the write goes on, and the caller decides
//   what the signal means once replaceFile returns;
// - a FIFO, a device or anything else that is not a directory: opened and
//   written straight through, left what it is;
// - a directory: an error.
//
// `write` fills the open descriptor and returns false with `error` set when
// it fails; the first error is the one reported. An exception from `write`
// passes through, the temporary file removed.
bool replaceFile(const std::string& path,
                 const std::function<bool(int fd, std::string& error)>& write, std::string& error);

// As replaceFile, for a caller that must never be held by a FIFO with no
// reader, a reader that stops reading, or a device that does not take its
// bytes: a target that is not a regular file (standard output too) is
// written first into memory, then handed over without ever blocking for
// long; while it cannot be, `keepWaiting` is asked about every 100 ms and
// returning false gives up, with "Operation canceled". A regular file is
// written as replaceFile writes it.
bool replaceFileWaiting(const std::string& path,
                        const std::function<bool(int fd, std::string& error)>& write,
                        std::string& error, const std::function<bool()>& keepWaiting);

// How replaceCopy treats a copy's name.
struct CopyRules {
  // A name the writer chose itself (a numbered copy, a recovery copy, one
  // in its own data folder), not one the user gave: never followed as a
  // link and never written into. A regular file of this user's there is
  // replaced by a rename over the name itself; a new name is made only if
  // nothing comes to be there meanwhile; anything else (a link, a FIFO,
  // another user's file) is left as it is and the copy fails with
  // kNotOwnFile.
  bool chosen = false;
  // The mode a new file gets (the umask not applied again); a user's name
  // that exists keeps its own.
  mode_t mode = 0644;
};
inline constexpr const char* kNotOwnFile =
    "a link or a file not of this user's is there, which is never written over";
inline constexpr const char* kOtherUsersLink =
    "a link to a file of another user, which is never written through";

// As replaceFile, or as replaceFileWaiting when `keepWaiting` is given, by
// `rules`: a chosen name as CopyRules says; a name the user gave as
// replaceFile writes it, except that a symbolic link is followed only to a
// regular file of the user's own (a dangling one only when the link is
// theirs), else kOtherUsersLink, and a new file gets `rules.mode`.
bool replaceCopy(const std::string& path, const CopyRules& rules,
                 const std::function<bool(int fd, std::string& error)>& write, std::string& error,
                 const std::function<bool()>& keepWaiting);

// The mode of a copy of an input of mode `inputMode` (none: a stream):
// the input's read and write bits, 0666 for a stream, less `umask`; so a
// private input gives private copies.
mode_t copyMode(std::optional<mode_t> inputMode, mode_t umask);
// The process's umask (read by setting it and putting it back: call it
// where no other thread makes files).
mode_t currentUmask();

// From now on, running out of memory ends the tool at once: "`tool`: out of
// memory" on standard error, the temporary file of a replaceFile under way
// removed, status 1. Installed as the new-handler, so that it never needs an
// exception, which itself needs memory (with the address space nearly gone
// even the runtime's reserve for exceptions may be missing, and a throw would
// abort).
void endWhenOutOfMemory(const char* tool);

}  // namespace malvix::files
