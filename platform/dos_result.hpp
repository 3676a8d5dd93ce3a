// What DOS's services give back: a value, or the DOS error code that INT 21h
// leaves in AX with the carry flag set.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <utility>

namespace pc {

// DOS error codes the program can see.
enum DosError : uint16_t {
  kErrInvalidFunction = 0x01,
  kErrFileNotFound = 0x02,
  kErrPathNotFound = 0x03,
  kErrTooManyOpenFiles = 0x04,
  kErrAccessDenied = 0x05,
  kErrInvalidHandle = 0x06,
  kErrInvalidAccess = 0x0C,
  kErrSeek = 0x19,
};

// Either the value a service produced or the error it failed with. Made
// from either one, so a service simply returns what it has:
//   DosResult<int> open(...) { ...; return kErrFileNotFound; ... return handle; }
// A caller asks ok() first, then reads value() or error().
template <typename T>
class DosResult {
 public:
  // Implicit, so that a service returns its value or its error as it is.
  DosResult(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  DosResult(DosError error) : error_(error) {}      // NOLINT(google-explicit-constructor)

  bool ok() const { return !error_.has_value(); }
  const T& value() const {
    assert(ok());
    return value_;
  }
  DosError error() const {
    assert(!ok());
    return *error_;
  }

 private:
  T value_{};
  std::optional<DosError> error_;
};

// A service that gives nothing back but can fail.
template <>
class DosResult<void> {
 public:
  DosResult() = default;
  DosResult(DosError error) : error_(error) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return !error_.has_value(); }
  DosError error() const {
    assert(!ok());
    return *error_;
  }

 private:
  std::optional<DosError> error_;
};

}  // namespace pc
