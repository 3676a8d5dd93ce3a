// The console's calls of the program, forwarded to the machine.
#include "platform/api/conio.hpp"

#include "platform/machine.hpp"

namespace pc {

void textcolor(int newcolor) {
  machine().console().setForeground(newcolor);
}
void textbackground(int newcolor) {
  machine().console().setBackground(newcolor);
}
void clrscr() {
  machine().console().clear();
}
void gotoxy(int x, int y) {
  machine().console().moveTo(x, y);
}
int wherex() {
  return machine().console().column();
}
int wherey() {
  return machine().console().row();
}
int cputs(const char* str) {
  machine().console().write(str);
  return str[0] == '\0' ? 0 : static_cast<unsigned char>(std::string_view(str).back());
}
int putch(int c) {
  const char ch = static_cast<char>(c);
  machine().console().write(std::string_view(&ch, 1));
  return c & 0xFF;
}
int getch() {
  for (;;) {
    if (const auto code = machine().input().waitKey()) return *code;
    // Ctrl-Break, or the program is to end.
    machine().dos().checkBreak();
    if (machine().input().terminationRequested()) {
      throw ProgramExit{machine().input().terminationStatus()};
    }
  }
}
int kbhit() {
  // Asking DOS about the keyboard is a DOS call: Ctrl-Break is noticed here.
  machine().dos().checkBreak();
  return machine().input().keyAvailable() ? 1 : 0;
}

}  // namespace pc
