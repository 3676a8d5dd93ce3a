// The drawing routines of the editor screen and the time conversions of its
// readouts. They keep nothing between calls: what they draw follows their
// arguments and the voice buffer at the moment of the call.
#pragma once

#include <cstdint>

#include "platform/api/pc.hpp"

namespace malvix {

// The shared text buffer every formatted screen text is written into just
// before it is drawn.
extern char Msg[80];
// Vertical factor of the waveform; nothing changes it.
extern int32_t Vert_Factor;

// The six marks, in the order of the editor's Mark array.
inline constexpr int kMarks = 6;
extern const char MarkName[kMarks][10];
extern const int16_t MarkColor[kMarks];

// Whole minutes and the seconds within the minute of a count of samples, at
// 16,500 samples a second.
uint16_t Bits_To_Minutes(int32_t Bits);
float Bits_To_Seconds(int32_t Bits);

// The scroll bar, the wave area with the waveform and the marks, and the
// status line, for the window of `Horiz_Scale` samples from `Offs_Window`.
void Display_Wave(int32_t Offs_Window, int32_t Horiz_Scale, const int32_t* Mark);
// The mark lines, the mark ticks in the scroll bar and the side lists.
void Display_Marks(int32_t Offs_Window, int32_t Horiz_Scale, const int32_t* Mark);
// The two block panels: drawn whole for a valid block, blanked otherwise.
void Display_Blockbuttons(const int32_t* Mark);
// The zoom panel.
void Display_Zoombuttons();
// The mark panel with its six readouts, and the pending dot.
void Display_Markbuttons(const int32_t* Mark, int32_t Set);

// The editor screen as it is first built: the title box, the status line's
// frame, the Play and Stop buttons and the scroll buttons, then the pointer
// and every panel for the given state.
void Build_Screen(int32_t Offs_Window, int32_t Scale, const int32_t* Mark, int32_t Set);

}  // namespace malvix
