// A GoogleTest check that two byte strings are the same, saying where they
// first differ when they are not.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

inline ::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& got,
                                            const std::vector<std::uint8_t>& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  return ::testing::AssertionFailure()
         << got.size() << " bytes against " << expected.size() << ", first different at byte "
         << (g - got.begin()) << ": " << (g == got.end() ? -1 : int{*g}) << " against "
         << (e == expected.end() ? -1 : int{*e});
}

inline ::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
  return sameBytes(std::vector<std::uint8_t>(got.begin(), got.end()),
                   std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

}  // namespace testing_support
