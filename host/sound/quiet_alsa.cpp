#include "host/sound/quiet_alsa.hpp"

#include "host/sound/quiet_library.hpp"

namespace host {
namespace {

// alsa-lib's snd_lib_error_handler_t.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* fmt, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void sayNothing(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                const char* /*fmt*/, ...) {}

}  // namespace

void quietAlsa() {
  // The library SDL's ALSA driver loads, by the name it loads it by.
  static const bool done = [] {
    quietLibrary<SetAlsaErrorHandler>("libasound.so.2", "snd_lib_error_set_handler", sayNothing);
    return true;
  }();
  (void)done;
}

}  // namespace host
