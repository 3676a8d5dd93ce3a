#include "host/app/load_limit.hpp"

namespace host {

StreamKeeping streamKeeping(bool audio, uint64_t mostLoaded) {
  if (audio) return {false, UINT64_MAX};
  return {true, mostLoaded};
}

}  // namespace host
