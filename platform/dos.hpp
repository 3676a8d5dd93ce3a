// DOS as the program sees it through INT 21h: the handle table, files on
// drive C (the host's current directory, or the directory the machine was
// given), interrupt vectors, and the Ctrl-Break protocol of INT 23h.
//
// A file's size and positions are 32-bit numbers to DOS, and the runtime's
// lseek answers them as a signed long. A host file longer than that is
// presented as its first kLargestFile bytes: its size is held there, no
// position goes beyond it and reads end there, so that the program's own
// 32-bit arithmetic sees a size that is saturated, never wrapped.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cpu.hpp"
#include "platform/dos_result.hpp"
#include "platform/drive_c.hpp"
#include "platform/failure_notes.hpp"

namespace pc {

class Input;

// A program that DOS ends because of Ctrl-Break leaves return code 0.
inline constexpr int kControlBreakStatus = 0;

class Dos {
 public:
  using Sink = std::function<void(std::string_view)>;
  // Fault injection for reads: given the number of bytes asked for, either
  // nothing (read normally), a count below it (a short read), or a negative
  // DOS error code (the read fails with carry set).
  using ReadFault = std::function<std::optional<int>(uint16_t requested)>;

  static constexpr int kHandles = 20;  // the process's handle table
  static constexpr int kFirstFileHandle = 5;
  // The largest file and the farthest position DOS presents: 2^31 - 1, the
  // largest a signed long holds.
  static constexpr int32_t kLargestFile = 0x7FFFFFFF;

  Dos(Cpu& cpu, Memory& memory, Input& input, FailureNotes& notes, DriveC driveC, Sink out,
      Sink err);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Points INT 21h and INT 23h at DOS's own routines.
  void install();

  // The services answer with a DosResult: the value, or the error INT 21h
  // reports in AX with the carry flag set.

  // Function 3Dh: the handle.
  [[nodiscard]] DosResult<int> open(std::string_view name, uint8_t access);
  // A host file given to a tool by its path, opened for reading and put into
  // the handle table: the handle.
  [[nodiscard]] DosResult<int> adoptHostFile(const std::string& path);
  // Function 3Eh.
  DosResult<void> close(int handle);
  // Function 3Fh into memory at `dest` (the offset wraps within its segment):
  // the count read, which ends at kLargestFile.
  [[nodiscard]] DosResult<uint16_t> read(int handle, FarPtr dest, uint16_t count);
  // Function 42h: the new position, `offset` from the start, the present
  // position or the end (the file's size held at kLargestFile). A position
  // before the start fails; one beyond kLargestFile is held there.
  [[nodiscard]] DosResult<int32_t> seek(int handle, uint8_t origin, int32_t offset);
  // Function 40h to the standard output or error handle.
  void writeHandle(int handle, std::string_view text);
  void closeAll();

  bool isOpen(int handle) const;
  int openFileCount() const;
  void setReadFault(ReadFault fault) { readFault_ = std::move(fault); }
  const std::string& driveC() const { return driveC_.root(); }
  // The file opened last: its name as the program gave it, its host path and
  // its size when it was opened.
  struct OpenedFile {
    std::string name;
    std::string hostPath;
    int64_t size = -1;
  };
  const OpenedFile& lastOpened() const { return lastOpened_; }

  // Ctrl-Break, noticed during a DOS call: DOS enters the INT 23h routine;
  // when it returns with carry set, DOS ends the program. When the host
  // asked the program to end (window closed, signal), the same routine runs
  // and the program ends whatever it answers.
  void checkBreak();

 private:
  // INT 21h: the function in AH looked up in DOS's table.
  struct Function;
  void interrupt21(REGPACK& r);
  void setVectorCall(REGPACK& r);
  void versionCall(REGPACK& r);
  void getVectorCall(REGPACK& r);
  void openCall(REGPACK& r);
  void closeCall(REGPACK& r);
  void readCall(REGPACK& r);
  void writeCall(REGPACK& r);
  void seekCall(REGPACK& r);
  [[noreturn]] void exitCall(REGPACK& r);
  // The lowest closed file handle, or -1.
  int freeHandle() const;
  // Puts the host descriptor `fd` into handle `slot` (the handle), or
  // passes on the error that opening it met.
  DosResult<int> take(int slot, const DosResult<int>& fd);
  // Keeps the host path and size of the file just opened on `handle`.
  void noteOpened(int handle, std::string_view name);
  std::optional<std::string> readAsciiz(FarPtr at, std::size_t max) const;

  Cpu& cpu_;
  Memory& memory_;
  Input& input_;
  DriveC driveC_;
  Sink out_, err_;
  std::array<int, kHandles> fds_{};  // host descriptors; -1 when closed
  ReadFault readFault_;
  FailureNotes& notes_;
  OpenedFile lastOpened_;
  std::array<std::string, kHandles> hostPaths_{};  // of the open files, for notes
  bool breaking_ = false;
};

}  // namespace pc
