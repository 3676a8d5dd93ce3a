// The editor loop: read the mouse, find the area under the pointer, carry
// out its operation, redraw what the operation changed.
#include "malvix/editor/editor.hpp"

#include "malvix/layout.hpp"
#include "malvix/voice_buffer.hpp"
#include "work/mouse.hpp"

namespace malvix {

namespace {
constexpr uint16_t kRightButton = 0x02;

// The column of mark buttons a press at X is in, or -1: strictly between
// the column's left and right lines, or on the right one where it is the
// screen's edge.
int16_t Mark_Column(uint16_t X) {
  for (int16_t c = 0; c < kMarks / 2; ++c) {
    const Rect& b = kMarkButton[2 * c].box;
    if (b.left < X && (X < b.right || b.right == kScreenRight)) return c;
  }
  return -1;
}
}  // namespace

void Edit_Start(Edit_State& e) {
  e = Edit_State{};
  e.Offs_Window = 0;
  e.Scale = 8000;
  e.Set = 0;
  e.Mark[1] = Play_Len;
  Build_Screen(e.Offs_Window, e.Scale, e.Mark, e.Set);
}

bool Edit_Pass(Edit_State& e) {
  e.Mark_Changed = e.Block_Changed = e.Wave_Changed = e.Win_Changed = 0;
  e.Factor = e.Scale / kWaveColumns;
  // The state is offered to the machine here, between operations. When an
  // earlier state comes back (the host's undo), the pass reads no mouse and
  // draws it all again, the window clamped as the editor clamps it. A
  // pending position is dropped, as giving it to a mark drops it, so that
  // the mark panel shows the marks that came back.
  const bool restored = offer_edit_state(Buf, Buf_Len, Play_Len, e.Mark);
  if (restored) {
    Clamp_Window(e);
    e.Set = 0;
    e.Mark_Changed = e.Block_Changed = e.Wave_Changed = e.Win_Changed = YES;
  }
  // Where the view window stands while the pass waits for the mouse, for a
  // host that marks the sample being played in it.
  show_edit_view(e.Offs_Window, e.Scale);
  e.Buttons = restored ? 0 : MouseButtons();
  if (e.Buttons != 0) {
    const uint16_t X = MouseX;
    const uint16_t Y = MouseY;
    Outcome outcome = Outcome::Done;
    switch (Area_At(X, Y)) {
      case Area::Wave:
        Pick_Or_Cancel(e, X);
        break;
      case Area::Quit:
        // Quit, once every button is up.
        while (MouseButtons() != 0) {
        }
        return true;
      case Area::Play:
        Play_Range(e);
        break;
      case Area::Stop:
        Stop_Playing();
        break;
      case Area::Nothing:
        break;
      case Area::Block_1:
        outcome = Block_Panel(e, 2, static_cast<int16_t>(X - kBlockPanel[0].box.left), Y);
        break;
      case Area::Block_2:
        outcome = Block_Panel(e, 4, static_cast<int16_t>(X - kBlockPanel[1].box.left), Y);
        break;
      case Area::Ignored:
        outcome = Outcome::Ignored;
        break;
      case Area::Scroll_Bar:
        Scroll_Bar(e, X);
        break;
      case Area::Mark_Panel:
        outcome = Mark_Panel(e, X, Y);
        break;
      case Area::Zoom:
        outcome = Zoom(e, Y);
        break;
    }
    if (outcome == Outcome::Ignored) return false;
  }

  if (e.Mark_Changed) {
    Display_Markbuttons(e.Mark, e.Set);
    if (!e.Win_Changed) Display_Marks(e.Offs_Window, e.Scale, e.Mark);
  }
  if (e.Block_Changed) Display_Blockbuttons(e.Mark);
  if (e.Wave_Changed || e.Win_Changed) Display_Wave(e.Offs_Window, e.Scale, e.Mark);
  return false;
}

void edit() {
  Edit_State e;
  Edit_Start(e);
  while (!Edit_Pass(e)) {
  }
}

// ---- Marks, zoom and the view window ---------------------------------------

void Pick_Or_Cancel(Edit_State& e, uint16_t X) {
  if (e.Buttons & kRightButton) {
    if (e.Set != 0) e.Mark_Changed = YES;
    e.Set = 0;
  } else {
    if (e.Set == 0) e.Mark_Changed = YES;
    e.Set = (e.Factor * X + e.Offs_Window) / 8;
  }
}

Outcome Mark_Panel(Edit_State& e, uint16_t X, uint16_t Y) {
  if (const int16_t c = Mark_Column(X); c >= 0) {
    int16_t i;
    if (Y <= kMarkButton[0].box.bottom) {
      i = static_cast<int16_t>(2 * c);
    } else if (Y < kMarkButton[1].box.top) {
      return Outcome::Ignored;
    } else {
      i = static_cast<int16_t>(2 * c + 1);
    }
    // The right button resets the mark: Stop to the end, the others to 0.
    if (e.Buttons & kRightButton) e.Set = i == 1 ? Play_Len : -1;
    if (e.Set != 0) {
      if (e.Set < 0) e.Set = 0;
      if (e.Set > Play_Len) e.Set = Play_Len;
      const int32_t old = e.Mark[i];
      if (e.Offs_Window / 8 <= old && old <= (e.Offs_Window + e.Scale) / 8) e.Win_Changed = YES;
      if (i >= 2 && old == 0) e.Win_Changed = 0;  // an unset mark was not drawn
      e.Mark[i] = e.Set;
      e.Set = 0;
      e.Mark_Changed = YES;
      e.Block_Changed = YES;
    } else {
      // Nothing pending: bring the mark to about the middle of the window.
      if (i >= 2 && e.Mark[i] == 0) return Outcome::Ignored;
      e.Offs_Window = (e.Mark[i] - e.Scale / 16) * 8;
      Clamp_Window(e);
      e.Win_Changed = YES;
    }
    return Outcome::Done;
  }
  // The pending dot: a click in it cancels the pending position.
  const int32_t dx = X - kPendingDot.x;
  const int32_t dy = Y - kPendingDot.y;
  if (e.Set != 0 && dx * dx + dy * dy < kPendingDotReach * kPendingDotReach) {
    e.Set = 0;
    e.Mark_Changed = YES;
  }
  return Outcome::Done;
}

void Scroll_Bar(Edit_State& e, uint16_t X) {
  const int32_t step = (e.Buttons & kRightButton) ? e.Scale : e.Scale / 8;
  if (X <= kBackLine) {
    e.Offs_Window -= step;
  } else if (X >= kForwardLine) {
    e.Offs_Window += step;
  } else {
    // Centre the window on the place of the recording this pixel stands for;
    // half the width is counted in whole samples.
    const int32_t halfWidth = e.Scale / 2;
    e.Offs_Window = static_cast<int32_t>(
        Play_Len * 8 * ((X - kScaleLeft) / static_cast<double>(kScaleLength)) - halfWidth);
  }
  Clamp_Window(e);
  e.Win_Changed = YES;
}

Outcome Zoom(Edit_State& e, uint16_t Y) {
  if (Y <= kZoomIn.box.bottom) {
    e.Offs_Window += e.Scale / 2;
    e.Scale = e.Scale / 2;
  } else if (Y >= kZoomOut.box.top) {
    e.Offs_Window += e.Scale / 2;
    e.Scale = e.Scale * 2;
    if (e.Scale == 1280) e.Scale = 1000;
  } else {
    return Outcome::Ignored;
  }
  if (e.Scale < 640) e.Scale = 640;
  if (e.Scale > 64000) e.Scale = 64000;
  e.Offs_Window -= e.Scale / 2;  // the window keeps its middle
  Clamp_Window(e);
  e.Win_Changed = YES;
  return Outcome::Done;
}

void Clamp_Window(Edit_State& e) {
  // The end of the recording may come to the middle of the window, no
  // further left.
  const int32_t last = Play_Len * 8 - e.Scale / 2;
  if (e.Offs_Window > last) e.Offs_Window = last;
  if (e.Offs_Window < 0) e.Offs_Window = 0;
}

// ---- The block panels ------------------------------------------------------

Outcome Block_Panel(Edit_State& e, int16_t begin, int16_t c, uint16_t Y) {
  const int32_t Begin = e.Mark[begin];
  const int32_t End = e.Mark[begin + 1];
  if (Begin == 0 || End <= Begin) return Outcome::Ignored;  // no panel is shown
  e.Mark_Changed = e.Block_Changed = e.Win_Changed = YES;
  if (Y <= kBlockTitleBar.bottom) {
    Play_Block(e, begin);
    e.Mark_Changed = e.Block_Changed = e.Win_Changed = 0;
  } else if (Y >= kErase.box.top && Y <= kErase.box.bottom) {
    if (c <= kErase.box.right) {
      Erase(e, begin);
    } else if (c >= kDelete.box.left) {
      Delete(e, begin);
    }
  } else if (Y >= kCopy.box.top && Y <= kCopy.box.bottom) {
    return Copy_Or_Move(e, begin, c);
  } else if (Y >= kReverse.box.top && Y <= kReverse.box.bottom) {
    if (c <= kReverse.box.right) return Reverse(e, begin);
  }
  return Outcome::Done;
}

}  // namespace malvix
