// Comparison of names ignoring the case of the ASCII letters, as class descriptors look up
// members and enumeration elements. Pure functions; thread-safe.
#pragma once

#include <array>
#include <string_view>

namespace tamsora::runtime {

// Entry c is c, except that "a" to "z" map to "A" to "Z". Bytes 128 to 255 map to themselves.
inline constexpr std::array<unsigned char, 256> AsciiUpperTable = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    table[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - ('a' - 'A') : i);
  }
  return table;
}();

constexpr char AsciiUpper(char c) {
  return static_cast<char>(AsciiUpperTable[static_cast<unsigned char>(c)]);
}

// True when a and b have the same length and equal bytes once a to z are folded to A to Z.
constexpr bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace tamsora::runtime
