// Comparison of names ignoring the case of the ASCII letters, as class descriptors look up
// members and enumeration elements. Pure functions; thread-safe.
#pragma once

#include <string_view>

namespace tamsora::runtime {

constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// True when a and b have the same length and equal bytes once a to z are folded to A to Z.
constexpr bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace tamsora::runtime
