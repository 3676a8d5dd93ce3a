// The editor loop: read the mouse, find the area under the pointer, carry
// out its operation, redraw what the operation changed.
#include "malvix/editor/editor.hpp"

#include "malvix/voice_buffer.hpp"
#include "work/mouse.hpp"

namespace malvix {

namespace {
constexpr uint16_t kRightButton = 0x02;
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
  e.Factor = e.Scale / 640;
  e.Buttons = MouseButtons();
  if (e.Buttons != 0) {
    const uint16_t X = MouseX;
    const uint16_t Y = MouseY;
    Outcome outcome = Outcome::Done;
    if (Y >= 100 && Y <= 250) {
      Pick_Or_Cancel(e, X);
    } else if (Y <= 22 && X < 169) {
      // Quit, once every button is up.
      while (MouseButtons() != 0) {
      }
      return true;
    } else if (Y <= 22 && X >= 590) {
      Play_Range(e);
    } else if (Y <= 22 && X >= 555 && X <= 580) {
      Stop_Playing();
    } else if (Y <= 22 && X >= 581 && X <= 589) {
      // between Stop and Play: nothing
    } else if (Y <= 80 && X >= 200 && X <= 300) {
      outcome = Block_Panel(e, 2, static_cast<int16_t>(X - 200), Y);
    } else if (Y <= 80 && X >= 380 && X <= 480) {
      outcome = Block_Panel(e, 4, static_cast<int16_t>(X - 380), Y);
    } else if (Y <= 80) {
      outcome = Outcome::Ignored;
    } else if (Y >= 253 && Y <= 268) {
      Scroll_Bar(e, X);
    } else if (Y >= 280 && Y <= 330 && X >= 110) {
      outcome = Mark_Panel(e, X, Y);
    } else if (Y >= 280 && Y <= 330 && X >= 40 && X <= 80) {
      outcome = Zoom(e, Y);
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
  const int16_t l = static_cast<int16_t>(X - 100);
  if (l % 180 > 20 && X > 140) {
    const int16_t c = static_cast<int16_t>(l / 180);
    int16_t i;
    if (Y <= 300) {
      i = static_cast<int16_t>(2 * c);
    } else if (Y <= 309) {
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
  const int32_t dx = X - 120;
  const int32_t dy = Y - 290;
  if (e.Set != 0 && dx * dx + dy * dy < 100) {
    e.Set = 0;
    e.Mark_Changed = YES;
  }
  return Outcome::Done;
}

void Scroll_Bar(Edit_State& e, uint16_t X) {
  const int32_t step = (e.Buttons & kRightButton) ? e.Scale : e.Scale / 8;
  if (X <= 21) {
    e.Offs_Window -= step;
  } else if (X >= 619) {
    e.Offs_Window += step;
  } else {
    // Centre the window on the place of the recording this pixel stands for.
    e.Offs_Window = static_cast<int32_t>(Play_Len * 8 * ((X - 21) / 597.0) - e.Scale / 2);
  }
  Clamp_Window(e);
  e.Win_Changed = YES;
}

Outcome Zoom(Edit_State& e, uint16_t Y) {
  if (Y <= 300) {
    e.Offs_Window += e.Scale / 2;
    e.Scale = e.Scale / 2;
  } else if (Y >= 310) {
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
  if (Y <= 20) {
    Play_Block(e, begin);
    e.Mark_Changed = e.Block_Changed = e.Win_Changed = 0;
  } else if (Y >= 25 && Y <= 35) {
    if (c <= 45) {
      Erase(e, begin);
    } else if (c >= 55) {
      Delete(e, begin);
    }
  } else if (Y >= 40 && Y <= 50) {
    return Copy_Or_Move(e, begin, c);
  } else if (Y >= 55 && Y <= 65) {
    if (c <= 45) return Reverse(e, begin);
  }
  return Outcome::Done;
}

}  // namespace malvix
