#include "malvix/frame/frame.hpp"

#include "digitize/vpmod.hpp"
#include "malvix/editor/editor.hpp"
#include "work/mouse.hpp"

namespace malvix {

int16_t GraphDriver;
int16_t GraphMode;

void main() {
  textcolor(WHITE);
  textbackground(BLACK);
  clrscr();
  gotoxy(1, 1);
  cputs("Malvix v1.0 - Digital voice recording editor");
  gotoxy(1, 3);
  cputs("Requires 80286 or better, EGA or better, and mouse.");
  gotoxy(1, 4);
  cputs("Press [Esc] to quit, any other key to continue.");
  if (getch() == 27) exit(0);

  clrscr();
  gotoxy(1, 2);
  cputs("Read MALVIX.DOC for more info.");
  textcolor(LIGHTGRAY);
  gotoxy(1, 13);
  cputs("Please wait while I initialize and search for the meaning of life.");
  gotoxy(1, 14);
  cputs("this should take 30 seconds or less.");

  init();
  edit();
}

namespace {
// Raised by abort when start-up fails after the driver was installed.
void Abort_Cleanup() {
  PVOICE_CLEANUP();
}
}  // namespace

void init() {
  GraphDriver = DETECT;
  if (registerfarbgidriver(EGAVGA_driver_far) < 0) abort();
  if (registerfarbgifont(small_font_far) < 0) abort();
  if (registerfarbgifont(triplex_font_far) < 0) abort();
  initgraph(&GraphDriver, &GraphMode, "");
  setgraphmode(1);

  MouseInit();
  if (MouseExists == 0) abort();

  if (PVOICE_INIT() != 0) abort();
  // From here on the driver's hooks are in place; a failed step must take
  // them down before the program ends, though abort runs no exit handler.
  set_abort_handler(Abort_Cleanup);

  if (atexit(ShutDown) != 0) abort();

  Load_Voice();
}

void ShutDown() {
  closegraph();
  PVOICE_CLEANUP();
  MouseClose();
  textcolor(LIGHTGRAY);
  textbackground(BLACK);
  clrscr();
  gotoxy(1, 1);
  cputs("Malvix v1.0 - Digital voice recording editor");
  gotoxy(1, 3);
  cputs("Your edits were kept in memory only: C:ZAR.VOI is unchanged.");
  gotoxy(1, kClosingLastLine);
  cputs("Press any key to return to DOS.");
  getch();
  clrscr();
}

void Reset_Program() {
  GraphDriver = 0;
  GraphMode = 0;
  Buf = nullptr;
  Buf_Len = 0;
  Play_Len = 0;
  Voice_Handle = 0;
  Temp = nullptr;
  Reset_Mouse();
  vpmod::Reset();
}

}  // namespace malvix
