// The editor: its state, one pass of its loop, and the operations the loop
// dispatches to.
#pragma once

#include <cstdint>

#include "malvix/display/display.hpp"

namespace malvix {

// A raised redraw flag.
inline constexpr int16_t YES = -1;

// Everything the editor keeps while it runs; it lives in `edit` and is
// handed to the operations of each pass.
struct Edit_State {
  // Start, Stop, Begin (1), End (1), Begin (2), End (2): byte offsets.
  int32_t Mark[kMarks];
  // The pending position picked in the wave area; 0 when none.
  int32_t Set;
  uint16_t Buttons;
  // The view window: its first sample, its width and samples per column.
  int32_t Offs_Window;
  int32_t Scale;
  int32_t Factor;
  // What the redraw at the end of the pass must draw again.
  int16_t Mark_Changed;
  int16_t Block_Changed;
  int16_t Wave_Changed;
  int16_t Win_Changed;
};

// What an operation tells the pass: go on to the redraw, or end the pass at
// once without one.
// The editor: builds the screen and runs the edit loop until the title box
// is clicked.
void edit();

enum class Outcome { Done, Ignored };

// Sets the initial state and builds the screen.
void Edit_Start(Edit_State& e);
// One pass of the loop; true when the user has quit.
bool Edit_Pass(Edit_State& e);

// Marks, zoom and the view window.
void Pick_Or_Cancel(Edit_State& e, uint16_t X);
Outcome Mark_Panel(Edit_State& e, uint16_t X, uint16_t Y);
void Scroll_Bar(Edit_State& e, uint16_t X);
Outcome Zoom(Edit_State& e, uint16_t Y);
void Clamp_Window(Edit_State& e);

// A click in the panel of block `begin` (2 or 4) at column offset `c`.
Outcome Block_Panel(Edit_State& e, int16_t begin, int16_t c, uint16_t Y);
// The block operations.
void Erase(Edit_State& e, int16_t begin);
void Delete(Edit_State& e, int16_t begin);
Outcome Copy_Or_Move(Edit_State& e, int16_t begin, int16_t c);
Outcome Reverse(Edit_State& e, int16_t begin);

// Playback.
void Play_Range(const Edit_State& e);
void Play_Block(const Edit_State& e, int16_t begin);
void Stop_Playing();

}  // namespace malvix
