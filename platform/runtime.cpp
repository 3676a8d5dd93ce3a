#include "platform/runtime.hpp"

#include "platform/dos.hpp"

namespace pc {

int Runtime::atexit(Handler handler) {
  if (handler == nullptr || handlers_.size() >= kMaxExitHandlers) return 1;
  handlers_.push_back(handler);
  return 0;
}

void Runtime::exit(int status) {
  // A handler that calls exit again ends the process at once.
  if (!exiting_) {
    exiting_ = true;
    while (!handlers_.empty()) {
      Handler h = handlers_.back();
      handlers_.pop_back();
      h();
    }
  }
  dos_.closeAll();
  throw ProgramExit{status};
}

void Runtime::abort() {
  if (Handler h = abortHandler_) {
    abortHandler_ = nullptr;  // a handler runs once; a second abort takes the default path
    h();
  }
  dos_.writeHandle(2, "Abnormal program termination\r\n");
  aborted_ = true;
  throw ProgramExit{3};
}

Runtime::Handler Runtime::setAbortHandler(Handler handler) {
  Handler old = abortHandler_;
  abortHandler_ = handler;
  return old;
}

}  // namespace pc
