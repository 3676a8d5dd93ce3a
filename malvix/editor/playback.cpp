// Playback control: Play plays Start to Stop, a block's title bar plays the
// block, Stop stops whatever plays. The driver's answers are not looked at:
// a start while something plays is refused by it, and that is all.
#include "digitize/vpmod.hpp"
#include "malvix/editor/editor.hpp"
#include "malvix/voice_buffer.hpp"

namespace malvix {

void Play_Range(const Edit_State& e) {
  PVOICE_START(Buf.far(), static_cast<uint32_t>(Buf_Len), 0, 0, static_cast<uint32_t>(e.Mark[1]),
               static_cast<uint32_t>(e.Mark[0]));
}

void Play_Block(const Edit_State& e, int16_t begin) {
  PVOICE_START(Buf.far(), static_cast<uint32_t>(Buf_Len), 0, 0,
               static_cast<uint32_t>(e.Mark[begin + 1]), static_cast<uint32_t>(e.Mark[begin]));
}

void Stop_Playing() {
  PVOICE_STOP();
}

}  // namespace malvix
