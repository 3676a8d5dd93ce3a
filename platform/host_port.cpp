/*
 * Forwards each host call to one part of the machine, holding only a reference to it. The picture
 * calls combine the video state with the mouse pointer. render draws the screen, then the optional
 * marker, then the pointer over both, and returns a key built from the screen's generation and the
 * pointer as drawn. renderBlink repaints just the cursor's cell, and only while that key is
 * unchanged.
 */
#include "platform/host_port.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/machine.hpp"

namespace pc {
namespace {

// The change key: the screen's generation and where the pointer is.
uint64_t frameKey(uint64_t generation, const PointerSnapshot& p) {
  // x and y get ten bits each (bits 11 to 20 and 1 to 10), which covers 640 x 350; visibility is
  // bit 0 and the generation starts at bit 21. Generation 2, x 5, y 3, shown gives
  // (2<<21)^(5<<11)^(3<<1)^1 = 4204551.
  const auto px = static_cast<uint64_t>(p.x & 0x3FF);
  const auto py = static_cast<uint64_t>(p.y & 0x3FF);
  return (generation << 21) ^ (px << 11) ^ (py << 1) ^ (p.visible ? 1 : 0);
}

}  // namespace

int HostPort::run(const std::function<void()>& entry) {
  return machine_.run(entry);
}

Failure HostPort::abortCause() const {
  // A normal end gives an empty Failure, whatever failures were noted.
  if (!machine_.runtime().aborted()) return {};
  return machine_.failureNotes().last();
}

FrameInfo HostPort::frame() const {
  const Video::State screen = machine_.video().state();
  // Reads only the state and the pointer, rendering nothing; without a PointerShown override,
  // render returns the same key for an unchanged screen.
  return FrameInfo{screen.mode, frameKey(screen.generation, machine_.mouse().pointer())};
}

FrameInfo HostPort::render(uint32_t* out, bool cursorOn) const {
  // Marker{} has x = -1, so no marker is drawn.
  return render(out, cursorOn, Marker{});
}

FrameInfo HostPort::render(uint32_t* out, bool cursorOn, const Marker& marker) const {
  // PointerShown{} has x = -1, so the pointer is drawn where the driver has it.
  return render(out, cursorOn, marker, PointerShown{});
}

FrameInfo HostPort::render(uint32_t* out, bool cursorOn, const Marker& marker,
                           const PointerShown& shown) const {
  const Video::State screen = machine_.video().renderLocked(out, cursorOn);
  // The marker is drawn only in graphics mode, clipped to the screen's lines, and before the
  // pointer so the pointer lies over it.
  if (screen.mode == VideoMode::kGraphics && marker.x >= 0 && marker.x < kWidth) {
    const uint32_t rgb = kEgaPalette[marker.colour & 0x0F];
    for (int y = std::max(marker.top, 0); y <= std::min(marker.bottom, kHeight - 1); ++y) {
      out[static_cast<std::ptrdiff_t>(y) * kWidth + marker.x] = rgb;
    }
  }
  PointerSnapshot pointer = machine_.mouse().pointer();
  // The override moves only the drawn pointer, whose position then goes into the key, so moving it
  // changes the key; visibility stays the driver's.
  if (screen.mode == VideoMode::kGraphics && shown.x >= 0) {
    pointer.x = std::min(shown.x, kWidth - 1);
    pointer.y = std::clamp(shown.y, 0, kHeight - 1);
  }
  MouseDriver::drawPointer(out, screen.mode, pointer);
  return FrameInfo{screen.mode, frameKey(screen.generation, pointer)};
}

std::optional<HostPort::Area> HostPort::renderBlink(uint32_t* out, bool cursorOn,
                                                    uint64_t key) const {
  const PointerSnapshot pointer = machine_.mouse().pointer();
  const Video::State screen = machine_.video().state();
  if (screen.mode != VideoMode::kText || frameKey(screen.generation, pointer) != key) {
    return std::nullopt;
  }
  int column = 0, row = 0;
  // False when the screen changed after the check above; the caller then renders the picture
  // whole.
  if (!machine_.video().renderCursorCellLocked(out, cursorOn, screen.generation, column, row)) {
    return std::nullopt;  // changed meanwhile
  }
  // A cursor outside the text grid yields an empty area, not nothing.
  if (column < 0 || column >= Video::kColumns || row < 0 || row >= Video::kRows) return Area{};
  int pointerColumn = 0, pointerRow = 0;
  MouseDriver::pointerCell(pointer, pointerColumn, pointerRow);
  // The pointer is redrawn only when it shows on the very cell just repainted, which would
  // otherwise have covered it.
  if (pointer.visible && pointerColumn == column && pointerRow == row) {
    MouseDriver::drawPointer(out, VideoMode::kText, pointer);
  }
  return Area{column * Video::kCellWidth, row * Video::kCellHeight,
              (column + 1) * Video::kCellWidth, (row + 1) * Video::kCellHeight};
}

void HostPort::copyScreen(Video::Contents& out) const {
  machine_.video().copy(out);
}

void HostPort::setPictureListener(std::function<void()> listener) {
  machine_.pictureNotifier().setListener(std::move(listener));
}

void HostPort::presenting() {
  machine_.pictureNotifier().presenting();
}

void HostPort::pushKey(uint8_t code) {
  machine_.input().pushKey(code);
}

void HostPort::pushPointer(PointerEvent event) {
  machine_.input().pushPointer(event);
}

std::size_t HostPort::pointerEventsWaiting() {
  return machine_.input().pointerEventsWaiting();
}

void HostPort::requestBreak() {
  machine_.input().requestBreak();
}

void HostPort::requestTermination(int status) {
  machine_.input().requestTermination(status);
}

uint64_t HostPort::now() const {
  return machine_.clock().now();
}

void HostPort::setSpeakerSink(Speaker::EdgeSink sink) {
  machine_.speaker().setSink(std::move(sink));
}

bool HostPort::speakerLine() const {
  return machine_.speaker().line();
}

void HostPort::driveTimeBySound() {
  machine_.clock().setDrivenBySound();
}

void HostPort::advanceTimeTo(uint64_t clock) {
  machine_.clock().advanceTo(clock);
}

bool HostPort::driveTimeByRealClock() {
  return machine_.clock().startRealTime();
}

bool HostPort::readyTimeThread() {
  return machine_.clock().readyRealTime();
}

void HostPort::stopTimeThread() {
  machine_.clock().stopRealTime();
}

bool HostPort::timerSlow() const {
  return machine_.pit().divisor() >= Clock::kSlowTimerPeriod;
}

uint64_t HostPort::keyWaits() {
  return machine_.input().keyWaits();
}

bool HostPort::waitForKeyWait(uint64_t after, std::chrono::milliseconds timeout) {
  return machine_.input().waitForKeyWait(after, timeout);
}

void HostPort::setStateKeeper(StateKeeper* keeper) {
  machine_.statePort().setKeeper(keeper);
}

int64_t HostPort::lastOpenedFileSize() const {
  return machine_.dos().lastOpened().size;
}

StatePort::View HostPort::editorView() const {
  return machine_.statePort().view();
}

void HostPort::setPlayerProbe(PlayerProbe::NextSample nextSample, WaveArea area) {
  machine_.playerProbe().install(std::move(nextSample), area);
}

std::optional<int64_t> HostPort::playerPosition() const {
  // The timer's handler writes the player's variables under this lock.
  const std::lock_guard guard(machine_.cpu().lock());
  return machine_.playerProbe().nextSample();
}

WaveArea HostPort::waveArea() const {
  return machine_.playerProbe().area();
}

void HostPort::wakeEditor() {
  machine_.statePort().wake();
}

bool HostPort::writeText(int column, int row, std::string_view text, uint8_t attribute) {
  return machine_.video().writeText(column, row, text, attribute);
}

DosResult<int> HostPort::adoptHostFile(const std::string& path) {
  return machine_.dos().adoptHostFile(path);
}

}  // namespace pc
