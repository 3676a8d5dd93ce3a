// The line voirec shows on a terminal as it records, as SoX's rec shows
// one: the time recorded, the voice bytes written and the input's level,
// as a bar and in dB below full scale.
#pragma once

#include <cstdint>
#include <string>

namespace voirec {

struct MeterReading {
  uint64_t samples = 0;  // kept so far, at the capture rate
  int rate = 0;          // the capture rate
  uint64_t bytes = 0;    // voice bytes written
  float peak = 0.0f;     // the loudest sample's magnitude since the last line
  bool waiting = false;  // --silence, and no sound yet
};

// Bar cells, from -60 dB to 0 dB, 3 dB a cell.
inline constexpr int kMeterCells = 20;

// "In 0:03.500  [=============       ]  -12 dB  Out 7,251 bytes", with
// "waiting for sound" for the time while --silence waits, "-inf dB" for
// silence and "CLIP" from full scale on.
std::string meterLine(const MeterReading& reading);

}  // namespace voirec
