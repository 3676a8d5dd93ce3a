// malvix --recover [FILE]: the recovery journals kept (of FILE only, when
// it is given), each with the input it is about and whether that input is
// still there as it was, the run that wrote it and whether that run still
// runs, its time and its recording's size. Deletes nothing.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace host {

// Lists the journals of this environment's journal folder on `out`, those
// of `file` only when it is given.
void listJournals(std::FILE* out, const std::optional<std::string>& file);

}  // namespace host
