// An environment variable set, or unset, for a scope, and put back after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testing_support {

class ScopedEnv {
 public:
  // Sets `name` to `value`, or unsets it for no value.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // NOLINTBEGIN(concurrency-mt-unsafe): a test sets its environment before any thread starts
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
    // NOLINTEND(concurrency-mt-unsafe)
  }
  ~ScopedEnv() {
    // NOLINTBEGIN(concurrency-mt-unsafe)
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
    // NOLINTEND(concurrency-mt-unsafe)
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace testing_support
