#include "host/sound/quiet_alsa.hpp"

#include <dlfcn.h>

#include <cstdlib>

#include "host/sound/library_messages.hpp"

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
  static const bool done = [] {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while Malvix runs
    if (librariesMaySpeak(std::getenv(kDebugVariable))) return true;
    // The library SDL's ALSA driver loads by this name; kept loaded, so that
    // SDL's load finds it with the handler set.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return true;
    auto* set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set != nullptr) set(sayNothing);
    return true;
  }();
  (void)done;
}

}  // namespace host
