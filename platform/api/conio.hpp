// The console's text routines as the program calls them.
#pragma once

#include <cstdint>

namespace pc {

enum COLORS : int {
  BLACK = 0,
  BLUE,
  GREEN,
  CYAN,
  RED,
  MAGENTA,
  BROWN,
  LIGHTGRAY,
  DARKGRAY,
  LIGHTBLUE,
  LIGHTGREEN,
  LIGHTCYAN,
  LIGHTRED,
  LIGHTMAGENTA,
  YELLOW,
  WHITE
};
inline constexpr int BLINK = 128;

void textcolor(int newcolor);
void textbackground(int newcolor);
void clrscr();
void gotoxy(int x, int y);
int wherex();
int wherey();
int cputs(const char* str);
int putch(int c);
// Waits for a key and returns its code without echo; an extended key comes
// as 0 followed by its scan code.
int getch();
int kbhit();

}  // namespace pc
