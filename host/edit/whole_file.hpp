// The file edited, as long as it is whole: what the messages about a
// recording cut to fit the memory say of it (host/edit/work_policy.hpp).
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct WholeFile {
  // As the user named it, or "standard input"; empty: the input's name.
  std::string name;
  // Its bytes of voice: a voice file's own size, however much of it the
  // memory holds; what all of an audio file makes. 0: not known here, the
  // size of C:ZAR.VOI as DOS gives it is taken.
  uint64_t voiceBytes = 0;
  // The audio format it was converted from ("WAV audio"), and how long it
  // lasts; empty for a voice file.
  std::string audio;
  uint64_t audioMilliseconds = 0;
};

}  // namespace host
