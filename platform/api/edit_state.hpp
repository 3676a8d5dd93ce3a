// The editor's state offered to the host, as the program calls it.
#pragma once

#include <cstdint>

#include "platform/api/huge_ptr.hpp"

namespace pc {

// Offers the editor's state at the top of a pass: the recording, `Play_Len`
// bytes at `Buf` (which holds `Buf_Len`), and the six marks at `Mark`. A
// host that keeps the state is told of its changes here, and may put an
// earlier state back: then the bytes, `Play_Len` and the marks hold it, and
// the call returns true. Without such a host it does nothing and returns
// false.
bool offer_edit_state(HugePtr Buf, int32_t Buf_Len, int32_t& Play_Len, int32_t* Mark);

// Shows the host the editor's view window at the top of a pass: its first
// sample and its width in samples. Read only; nothing else happens.
void show_edit_view(int32_t Offs_Window, int32_t Scale);

}  // namespace pc
