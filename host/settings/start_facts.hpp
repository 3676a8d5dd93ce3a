// What the editor's start learns beside the user's settings: the file
// edited, whole; the recovery journal it chose; the installed package's
// folders. The composition root (host/app/main.cpp) fills them in and
// hands them to the window with the settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/edit/whole_file.hpp"

namespace host {

class JournalLock;

struct StartFacts {
  // The file edited, whole, for saying when the memory holds only a part
  // of it.
  WholeFile whole;

  // The recovery journal this run keeps (host/edit/journal_writer.hpp), as
  // the start chose it: its folder and file name (empty: none), the input
  // it is about, whether it holds edits to put back first (Recover), the
  // lock that makes this run its owner, and what the window's title says
  // of the journals at the start (another Malvix on the same file, edits
  // that need more memory, a folder refused), empty for nothing.
  struct Journal {
    std::string folder;
    std::string name;
    std::string inputPath;
    uint64_t inputSize = 0;
    uint64_t inputHash = 0;
    int64_t inputModified = 0;
    uint64_t inputInode = 0;
    bool recover = false;
    std::shared_ptr<JournalLock> lock;
    std::string notice;
  } journal;

  // The installed package's folders besides /usr (the demo's), never
  // written: a copy meant for one goes to Malvix's data folder.
  std::vector<std::string> packageFolders;
  // The user's guide as installed beside the demo, which the F1 box names.
  std::string guide;
};

}  // namespace host
