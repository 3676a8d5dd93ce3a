#include "host/sound/quiet_library.hpp"

#include <dlfcn.h>

#include <cstdlib>

#include "host/sound/library_messages.hpp"

namespace host {

void* handlerSetter(const char* library, const char* symbol) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while Malvix runs
  if (librariesMaySpeak(std::getenv(kDebugVariable))) return nullptr;
  void* loaded = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  return loaded != nullptr ? dlsym(loaded, symbol) : nullptr;
}

}  // namespace host
