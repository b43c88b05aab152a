// The number conversions every result set's field applies to its values the same way: the
// 32-bit view of a 64-bit integer, a float truncated to an integer, an integer as Currency and
// a number read from stored bytes. Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "tamsora/types.h"

namespace tamsora::data {

// The low 32 bits of value as a signed integer.
[[nodiscard]] inline std::int32_t Low32(std::int64_t value) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Throws the EConvertError of a float that has no integer value.
[[noreturn]] void RaiseInvalidFloatOperation();

// value truncated toward zero; EConvertError for NaN and values beyond the 64-bit range.
[[nodiscard]] inline std::int64_t TruncToInt64(double value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!(value >= -kLimit && value < kLimit)) RaiseInvalidFloatOperation();
  return static_cast<std::int64_t>(value);
}

// value * 10000; through the float value when that leaves the Currency range, so EConvertError
// (as for a float) when the value does not fit.
[[nodiscard]] Currency CurrencyFromInteger(std::int64_t value);

// The T in the first sizeof(T) bytes of bytes (the caller checks there are that many), in the
// machine's byte order.
template <class T>
[[nodiscard]] T LoadBytes(std::string_view bytes) noexcept {
  T value;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

}  // namespace tamsora::data
