// Preloaded into a program under test (LD_PRELOAD): pthread_create fails
// with EAGAIN, as when the system has no room for another thread, once the
// file named by MALVIX_REFUSE_THREADS_AFTER exists (at once when that
// variable names no file at all, i.e. is empty). Every other call goes to
// the real pthread_create.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

bool refusing() {
  const char* after = std::getenv("MALVIX_REFUSE_THREADS_AFTER");
  return after != nullptr && (after[0] == '\0' || ::access(after, F_OK) == 0);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  if (refusing()) return EAGAIN;
  static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  return real(thread, attr, start, arg);
}
