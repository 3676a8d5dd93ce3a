/*
 * Emulates DOS's INT 21h services for the running program. install points vectors 21h and 23h at
 * routines the Cpu registers. interrupt21 first checks for Ctrl-Break and clears carry, then finds
 * AH in a table of member functions; each one unpacks registers, calls a typed service and reports
 * an error through AX and carry. Handles from kFirstFileHandle up map to host descriptors in fds_,
 * with hostPaths_ and lastOpened_ kept beside them for failure notes. Reads copy host bytes into
 * emulated memory, and reads and seeks are held at kLargestFile.
 */
#include "platform/dos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host_file.hpp"
#include "platform/input.hpp"
#include "platform/runtime.hpp"

namespace pc {

Dos::Dos(Cpu& cpu, Memory& memory, Input& input, FailureNotes& notes, DriveC driveC, Sink out,
         Sink err)
    : cpu_(cpu),
      memory_(memory),
      input_(input),
      driveC_(std::move(driveC)),
      out_(std::move(out)),
      err_(std::move(err)),
      notes_(notes) {
  // Every slot starts closed, including handles below kFirstFileHandle, which isOpen never reports
  // open and freeHandle never hands out.
  fds_.fill(-1);
}

Dos::~Dos() {
  // Closes each host descriptor still in the table, so none outlives the emulated DOS.
  closeAll();
}

void Dos::install() {
  // The lambda captures this, so the Dos must outlive any call through vector 21h.
  cpu_.setVector(0x21,
                 cpu_.registerRoutine("DOS services", [this](REGPACK& r) { interrupt21(r); }));
  // DOS's own Ctrl-Break routine asks DOS to end the program.
  cpu_.setVector(
      0x23, cpu_.registerRoutine("DOS Ctrl-Break", [](REGPACK& r) { r.r_flags |= kCarryFlag; }));
}

void Dos::checkBreak() {
  // Stops re-entry: if the INT 23h routine makes DOS calls, their checkBreak returns at once
  // instead of raising the break again.
  if (breaking_) return;
  const bool terminate = input_.terminationRequested();
  // Through short-circuiting, takeBreak is only consulted when the host has not asked to end; a
  // host request runs INT 23h even with no Ctrl-Break pending.
  if (!terminate && !input_.takeBreak()) return;
  breaking_ = true;
  REGPACK r;
  cpu_.intr(0x23, r);
  // Cleared before the checks below, so the flag is not left set when ProgramExit is thrown.
  breaking_ = false;
  // The host's request ends the program whatever the routine answered: the
  // window is gone.
  if (terminate) throw ProgramExit{input_.terminationStatus()};
  if (r.r_flags & kCarryFlag) throw ProgramExit{kControlBreakStatus};
}

DosResult<int> Dos::open(std::string_view name, uint8_t access) {
  // Any access code in the low three bits other than read-only is refused. For example, AL=0x40
  // (sharing bits only) passes, while AL=0x02 (read/write) is denied.
  if ((access & 0x07) != 0) return kErrAccessDenied;  // this DOS only reads files
  const auto path = DriveC::split(name);
  if (!path.ok()) {
    notes_.note({FailureKind::kFileNotOpened, std::string(name),
                 "cannot open " + std::string(name) + ": not a name DOS takes"});
    return path.error();
  }
  // The slot is found before the host file is opened, so a full table fails without touching the
  // host. The note then carries whyNotOpened's "too many files are open".
  const int slot = freeHandle();
  const DosResult<int> fd =
      slot < 0 ? DosResult<int>(kErrTooManyOpenFiles) : driveC_.openForReading(path.value());
  if (!fd.ok()) {
    notes_.note(
        {fd.error() == kErrFileNotFound ? FailureKind::kFileNotFound : FailureKind::kFileNotOpened,
         std::string(name),
         "cannot open " + std::string(name) + ": " +
             driveC_.whyNotOpened(path.value(), fd.error())});
    return fd.error();
  }
  // slot is non-negative here, because fd only succeeds when a slot was free.
  const DosResult<int> handle = take(slot, fd);
  noteOpened(handle.value(), name);
  return handle;
}

void Dos::noteOpened(int handle, std::string_view name) {
  // The descriptor's own path: the file that was opened, links followed.
  const std::string link = "/proc/self/fd/" + std::to_string(fds_[handle]);
  std::array<char, 4096> target{};
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
  hostPaths_[handle] =
      n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : std::string(name);
  struct stat st {};
  // The size is -1 when fstat fails, and it is not held at kLargestFile.
  lastOpened_ = OpenedFile{std::string(name), hostPaths_[handle],
                           ::fstat(fds_[handle], &st) == 0 ? static_cast<int64_t>(st.st_size) : -1};
}

DosResult<int> Dos::adoptHostFile(const std::string& path) {
  const int slot = freeHandle();
  if (slot < 0) return kErrTooManyOpenFiles;
  // Bypasses DriveC: the path is neither split nor checked against drive C, and a relative path is
  // taken from the host's current directory.
  const DosResult<int> handle = take(slot, openRegularFile(AT_FDCWD, path.c_str()));
  if (handle.ok()) noteOpened(handle.value(), path);
  return handle;
}

int Dos::freeHandle() const {
  // Returns the lowest free handle, so a handle just closed is the next one reused.
  for (int h = kFirstFileHandle; h < kHandles; ++h) {
    if (fds_[h] < 0) return h;
  }
  return -1;
}

DosResult<int> Dos::take(int slot, const DosResult<int>& fd) {
  if (!fd.ok()) return fd.error();
  fds_[slot] = fd.value();
  return slot;
}

bool Dos::isOpen(int handle) const {
  return handle >= kFirstFileHandle && handle < kHandles && fds_[handle] >= 0;
}

int Dos::openFileCount() const {
  int n = 0;
  for (int h = kFirstFileHandle; h < kHandles; ++h) n += fds_[h] >= 0 ? 1 : 0;
  return n;
}

DosResult<void> Dos::close(int handle) {
  if (!isOpen(handle)) return kErrInvalidHandle;
  ::close(fds_[handle]);
  fds_[handle] = -1;
  hostPaths_[handle].clear();
  return {};
}

void Dos::closeAll() {
  // close answers invalid handle for slots already closed, so a slot that is already closed is
  // skipped and closeAll can run again.
  for (int h = kFirstFileHandle; h < kHandles; ++h) close(h);
}

DosResult<uint16_t> Dos::read(int handle, FarPtr dest, uint16_t count) {
  if (!isOpen(handle)) return kErrInvalidHandle;
  uint16_t want = count;
  // The fault is consulted before the file position. A negative answer fails without touching the
  // file, while a non-negative one caps the count. For example, count 512 with answer 100 reads at
  // most 100, and an answer above count leaves count.
  if (readFault_) {
    if (const auto fault = readFault_(count)) {
      if (*fault < 0) {
        notes_.note(
            {FailureKind::kFileNotRead,
             {},
             "cannot read " + hostPaths_[handle] + " (DOS error " + std::to_string(-*fault) + ")"});
        return static_cast<DosError>(-*fault);
      }
      want = static_cast<uint16_t>(std::min<int>(*fault, count));
    }
  }
  // The file ends at kLargestFile for DOS, whatever follows on the host.
  const off_t at = ::lseek(fds_[handle], 0, SEEK_CUR);
  if (at < 0) return kErrAccessDenied;
  // For example, at = kLargestFile - 10 with want 512 gives 10. At or past kLargestFile, want
  // becomes 0 and the read returns 0, as at end of file.
  want = static_cast<uint16_t>(std::min<off_t>(want, std::max<off_t>(0, kLargestFile - at)));
  std::vector<uint8_t> data(want);
  std::size_t got = 0;
  // Keeps reading until want bytes arrive or the host reports end of file, retrying interruptions.
  // A short host read therefore becomes a short DOS read only at the end.
  while (got < want) {
    const ssize_t n = ::read(fds_[handle], data.data() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      notes_.note({FailureKind::kFileNotRead,
                   {},
                   "cannot read " + hostPaths_[handle] + " (" +
                       std::generic_category().message(errno) + ")"});
      // Bytes already read in earlier passes are dropped, and emulated memory is left as it was.
      return kErrAccessDenied;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Memory is written only after the whole host read has finished, so a failed read leaves it
  // untouched.
  for (std::size_t i = 0; i < got; ++i) {
    // For example, dest.off 0xFFF0 with 32 bytes puts the last 16 at offsets 0x0000 to 0x000F of
    // the same segment.
    const auto off = static_cast<uint16_t>(dest.off + i);  // wraps within the segment
    memory_.write(linearAddress(FarPtr{off, dest.seg}), data[i]);
  }
  return static_cast<uint16_t>(got);
}

DosResult<int32_t> Dos::seek(int handle, uint8_t origin, int32_t offset) {
  if (!isOpen(handle)) return kErrInvalidHandle;
  // Origin 0 is the start, 1 the present position and 2 the end; from stays 0 for origin 0.
  if (origin > 2) return kErrInvalidFunction;
  const int fd = fds_[handle];
  int64_t from = 0;
  if (origin == 1) {
    from = ::lseek(fd, 0, SEEK_CUR);
  } else if (origin == 2) {
    struct stat st {};
    // For example, a 3 GiB host file gives from = kLargestFile, so a seek of 0 from the end
    // answers kLargestFile.
    from = ::fstat(fd, &st) == 0 ? std::min<int64_t>(st.st_size, kLargestFile) : -1;
  }
  if (from < 0) return kErrSeek;
  // The sum is formed in 64 bits, so it cannot overflow. For example, from 100 with offset -200
  // gives -100, which fails below and leaves the position unchanged.
  const int64_t target = std::min<int64_t>(from + offset, kLargestFile);
  if (target < 0 || ::lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) return kErrSeek;
  return static_cast<int32_t>(target);
}

void Dos::writeHandle(int handle, std::string_view text) {
  // Text for any other handle, or for a missing sink, is dropped.
  if (handle == 1 && out_) out_(text);
  if (handle == 2 && err_) err_(text);
}

// Reads at most max bytes, wrapping the offset within the segment. Without a NUL among them the
// answer is empty, which openCall turns into path not found.
std::optional<std::string> Dos::readAsciiz(FarPtr at, std::size_t max) const {
  std::string s;
  for (std::size_t i = 0; i < max; ++i) {
    const auto off = static_cast<uint16_t>(at.off + i);
    const auto c = static_cast<char>(memory_.read(linearAddress(FarPtr{off, at.seg})));
    if (c == '\0') return s;
    s.push_back(c);
  }
  return std::nullopt;
}

namespace {

// A function's failure: the error code in AX, the carry flag set.
void fail(REGPACK& r, DosError code) {
  // The whole of AX is replaced, so AH and AL as the caller left them are lost.
  r.r_ax = code;
  r.r_flags |= kCarryFlag;
}

uint8_t functionAl(const REGPACK& r) {
  return static_cast<uint8_t>(r.r_ax & 0xFF);
}

}  // namespace

// Function 25h: interrupt vector AL set to DS:DX, with interrupts off.
void Dos::setVectorCall(REGPACK& r) {
  // The caller's flags are restored afterwards, so the interrupt flag ends as it was, and no
  // interrupt arrives while the vector changes.
  const uint16_t flags = cpu_.flags();
  cpu_.disable();
  cpu_.setVector(functionAl(r), FarPtr{r.r_dx, r.r_ds});
  cpu_.setFlags(flags);
}

// Function 30h: the version, 3.30.
void Dos::versionCall(REGPACK& r) {
  // AL holds the major version 3 and AH the minor 0x1E, that is 30.
  r.r_ax = 0x1E03;
}

// Function 35h: interrupt vector AL into ES:BX.
void Dos::getVectorCall(REGPACK& r) {
  const uint8_t al = functionAl(r);
  const FarPtr v = cpu_.vector(al);
  r.r_es = v.seg;
  r.r_bx = v.off;
  // A null vector 33h is noted as no mouse driver, yet it is still handed to the program as it is.
  if (al == 0x33 && v == FarPtr{}) {
    notes_.note({FailureKind::kNoMouseDriver, {}, "no mouse driver is loaded"});
  }
}

// Function 3Dh: the file named at DS:DX opened with access AL; its handle
// in AX.
void Dos::openCall(REGPACK& r) {
  const auto name = readAsciiz(FarPtr{r.r_dx, r.r_ds}, 128);
  if (!name) return fail(r, kErrPathNotFound);
  const auto handle = open(*name, functionAl(r));
  if (!handle.ok()) return fail(r, handle.error());
  r.r_ax = static_cast<uint16_t>(handle.value());
}

// Function 3Eh: handle BX closed.
void Dos::closeCall(REGPACK& r) {
  // Handles below kFirstFileHandle, 0 to 2 included, answer invalid handle.
  const auto closed = close(r.r_bx);
  if (!closed.ok()) fail(r, closed.error());
}

// Function 3Fh: CX bytes of handle BX read to DS:DX; the count in AX.
void Dos::readCall(REGPACK& r) {
  const auto count = read(r.r_bx, FarPtr{r.r_dx, r.r_ds}, r.r_cx);
  if (!count.ok()) return fail(r, count.error());
  r.r_ax = count.value();
}

// Function 40h: CX bytes at DS:DX written to handle BX, only to the
// standard output and error devices.
void Dos::writeCall(REGPACK& r) {
  // Any handle other than 1 or 2 is denied, even a file this DOS opened.
  if (r.r_bx != 1 && r.r_bx != 2) return fail(r, kErrAccessDenied);
  std::string text;
  // The loop runs CX times, so CX of 0 writes empty text; the offset wraps within DS.
  for (uint16_t i = 0; i < r.r_cx; ++i) {
    const auto off = static_cast<uint16_t>(r.r_dx + i);
    text.push_back(static_cast<char>(memory_.read(linearAddress(FarPtr{off, r.r_ds}))));
  }
  writeHandle(r.r_bx, text);
  // AX reports every byte as written even when no sink takes them.
  r.r_ax = r.r_cx;
}

// Function 42h: handle BX's position moved by CX:DX from origin AL; the
// new position in DX:AX.
void Dos::seekCall(REGPACK& r) {
  // CX is the high word and DX the low, taken as signed. For example, CX=0xFFFF with DX=0xFFF6
  // gives -10.
  const auto offset = static_cast<int32_t>((uint32_t{r.r_cx} << 16) | r.r_dx);
  const auto pos = seek(r.r_bx, functionAl(r), offset);
  if (!pos.ok()) return fail(r, pos.error());
  r.r_ax = static_cast<uint16_t>(pos.value() & 0xFFFF);
  // For example, position 0x00012345 leaves DX=0x0001 and AX=0x2345.
  r.r_dx = static_cast<uint16_t>((pos.value() >> 16) & 0xFFFF);
}

// Function 4Ch: the program ended with return code AL.
void Dos::exitCall(REGPACK& r) {
  throw ProgramExit{functionAl(r)};
}

// INT 21h's functions: the function number in AH and what answers it.
struct Dos::Function {
  uint8_t number;
  void (Dos::*answer)(REGPACK&);
};

void Dos::interrupt21(REGPACK& r) {
  // A linear search over nine entries; AH values not listed fall through to invalid function.
  static constexpr Function kFunctions[] = {
      {0x25, &Dos::setVectorCall}, {0x30, &Dos::versionCall}, {0x35, &Dos::getVectorCall},
      {0x3D, &Dos::openCall},      {0x3E, &Dos::closeCall},   {0x3F, &Dos::readCall},
      {0x40, &Dos::writeCall},     {0x42, &Dos::seekCall},    {0x4C, &Dos::exitCall},
  };
  // Runs before dispatch, so a break is honoured on every INT 21h call, exit included, and may end
  // the program before the function runs.
  checkBreak();
  const auto ah = static_cast<uint8_t>(r.r_ax >> 8);
  // Carry is cleared first, so a function that succeeds leaves it clear and only fail sets it.
  r.r_flags &= static_cast<uint16_t>(~kCarryFlag);
  const auto* f = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                               [ah](const Function& g) { return g.number == ah; });
  if (f == std::end(kFunctions)) return fail(r, kErrInvalidFunction);
  (this->*(f->answer))(r);
}

}  // namespace pc
