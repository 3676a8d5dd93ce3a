// The editor's state offered to the machine's state port.
#include "platform/api/edit_state.hpp"

#include "platform/machine.hpp"

namespace pc {

bool offer_edit_state(HugePtr Buf, int32_t Buf_Len, int32_t& Play_Len, int32_t* Mark) {
  return machine().statePort().offer(Buf, Buf_Len, Play_Len, Mark);
}

void show_edit_view(int32_t Offs_Window, int32_t Scale) {
  machine().statePort().showView(Offs_Window, Scale);
}

}  // namespace pc
