// malvix --recover: the recovery journals kept, each with the input it is
// about and whether that input is still there with the same bytes, its time
// and its recording's size. Deletes nothing.
#pragma once

#include <cstdio>

namespace host {

// Lists the journals of this environment's journal folder on `out`.
void listJournals(std::FILE* out);

}  // namespace host
