// Playback control: Play plays Start to Stop, a block's title bar plays the
// block, Stop stops whatever plays.
#include "malvix/editor/editor.hpp"

namespace malvix {

// The playback driver joins here; until then the controls do nothing.
void Play_Range(const Edit_State& /*e*/) {}
void Play_Block(const Edit_State& /*e*/, int16_t /*begin*/) {}
void Stop_Playing() {}

}  // namespace malvix
